# The assertions of the shell checks (sourced): each counts a check in `checks` and, when it
# fails, prints what was wanted and got and counts it in `failures`. The commands they look
# at leave `status`, `out` and `err` behind.

failures=0
checks=0

fail() {
  echo "FAIL $1"
  shift
  for line in "$@"; do printf '    %s\n' "$line"; done
  failures=$((failures + 1))
}

expect_status() {
  checks=$((checks + 1))
  [ "$status" -eq "$2" ] || fail "$1: exit $status, wanted $2" "stdout: ${out:0:600}" \
    "stderr: ${err:0:600}"
}

expect_equal() {
  checks=$((checks + 1))
  [ "$2" == "$3" ] || fail "$1" "wanted: ${3:0:600}" "got:    ${2:0:600}"
}

expect_contains() {
  checks=$((checks + 1))
  [[ "$2" == *"$3"* ]] || fail "$1: wanted \"$3\"" "got: ${2:0:1200}"
}

expect_lacks() {
  checks=$((checks + 1))
  [[ "$2" != *"$3"* ]] || fail "$1: did not want \"$3\"" "got: ${2:0:1200}"
}

# Prints the count and exits with success when nothing failed.
finish() {
  echo "$checks checks, $failures failed"
  [ "$failures" -eq 0 ]
  exit
}
