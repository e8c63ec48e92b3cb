#!/usr/bin/env bash
# Checks what quarrix-cli shows of every fixture workbook against the expected outputs in
# tests/fixtures/expected/:
#   FILE.sheets.tsv   the output of `quarrix-cli sheets FILE`
#   FILE.N.tsv        the output of `quarrix-cli dump FILE --sheet N`
#   FILE.error.txt    text the failure must contain (opening the file, or reading its first
#                     worksheet)
#   FILE.password     a workbook password: the sheets and dumps above are made with it
#                     (--workbook-password-file), the error without it
# Usage: check_fixture_dumps.sh QUARRIX_CLI FIXTURES_DIR
set -u
cli=$1
fixtures=$2
expected="$fixtures/expected"
failures=0 checked=0
actual=$(mktemp)
errors=$(mktemp)
trap 'rm -f "$actual" "$errors"' EXIT

report() {
  echo "MISMATCH $1"
  diff <(cat "$2") "$actual" | head -n 20 | sed 's/^/    /'
  failures=$((failures + 1))
}

# The password option for fixture $1, when it has a password file.
password_for() {
  local file="$expected/$(basename "$1").password"
  [ -f "$file" ] && printf '%s\n' --workbook-password-file "$file"
}

for want in "$expected"/*.tsv "$expected"/*.error.txt; do
  [ -e "$want" ] || continue
  base=$(basename "$want")
  checked=$((checked + 1))
  case "$base" in
    *.sheets.tsv)
      file="$fixtures/${base%.sheets.tsv}"
      mapfile -t with_password < <(password_for "$file")
      "$cli" sheets "$file" "${with_password[@]}" >"$actual" 2>"$errors" || { echo "FAILED sheets $file: $(cat "$errors")"; failures=$((failures + 1)); continue; }
      cmp -s "$want" "$actual" || report "sheets $file" "$want"
      ;;
    *.error.txt)
      file="$fixtures/${base%.error.txt}"
      "$cli" dump "$file" >/dev/null 2>"$errors"
      status=$?
      if [ $status -eq 0 ] || ! grep -qF -- "$(cat "$want")" "$errors"; then
        echo "MISMATCH error of $file (exit $status): wanted \"$(cat "$want")\", got \"$(cat "$errors")\""
        failures=$((failures + 1))
      fi
      ;;
    *.tsv)
      stem=${base%.tsv}
      index=${stem##*.}
      file="$fixtures/${stem%.*}"
      mapfile -t with_password < <(password_for "$file")
      "$cli" dump "$file" --sheet "$index" "${with_password[@]}" >"$actual" 2>"$errors" || { echo "FAILED dump $file sheet $index: $(cat "$errors")"; failures=$((failures + 1)); continue; }
      cmp -s "$want" "$actual" || report "dump $file sheet $index" "$want"
      ;;
  esac
done
echo "$checked expectations checked, $failures failed"
[ "$checked" -gt 0 ] && [ "$failures" -eq 0 ]
