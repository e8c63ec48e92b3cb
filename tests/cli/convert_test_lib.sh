# Helpers of the quarrix-cli convert tests (sourced). The sandbox server comes from
# QUARRIX_TEST_PORT / QUARRIX_TEST_USER / QUARRIX_TEST_PASSWORD, as for the other tests.

port=${QUARRIX_TEST_PORT:-3306}
user=${QUARRIX_TEST_USER:-quarrix}
password=${QUARRIX_TEST_PASSWORD:-quarrix-sandbox}
export MYSQL_PWD=$password
# shellcheck source=expect_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/expect_lib.sh"
workdir=$(mktemp -d)
cleanup_steps=("rm -rf '$workdir'")
trap 'for step in "${cleanup_steps[@]}"; do eval "$step"; done' EXIT

# The mariadb client on the sandbox: batch output, no column names, utf8mb4.
sql() { mariadb -h 127.0.0.1 -P "$port" -u "$user" --default-character-set=utf8mb4 -B -N "$@"; }
# The client with its own defaults, as a user would pipe a script into it.
sql_plain() { mariadb -h 127.0.0.1 -P "$port" -u "$user" "$@"; }

if ! sql -e 'select 1' >/dev/null 2>"$workdir/connect"; then
  echo "the sandbox server is not reachable on 127.0.0.1:$port as $user" \
    "($(cat "$workdir/connect")); start it with \`./run db start\`"
  exit 1
fi

# Runs a command with no terminal on stdin; sets out, err and status.
run_cli() {
  "$@" </dev/null >"$workdir/out" 2>"$workdir/err"
  status=$?
  out=$(cat "$workdir/out")
  err=$(cat "$workdir/err")
}

# expect_table WHAT DATABASE TABLE WANTED: every row of the table in insertion order, tab
# separated as the client writes them; with TABLE empty, the sorted table names.
expect_table() {
  checks=$((checks + 1))
  local got
  if [ -z "$3" ]; then
    got=$(sql -e "show tables from \`$2\`" 2>&1 | LC_ALL=C sort)
  else
    got=$(sql -e "select * from \`$2\`.\`$3\`" 2>&1)
  fi
  [ "$got" == "$4" ] || fail "$1: table contents differ" "$(diff <(printf '%s\n' "$4") \
    <(printf '%s\n' "$got") | head -n 20)"
}
