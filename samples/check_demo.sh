#!/usr/bin/env bash
# Checks the demo from outside: the sample workbook shows the texts the README promises,
# scripts/demo.sh puts every cell of every worksheet into the sandbox server as
# `quarrix-cli dump` shows it, and the demo fails loudly when the conversion fails.
# The server comes from QUARRIX_TEST_PORT / QUARRIX_TEST_USER / QUARRIX_TEST_PASSWORD.
# Usage: check_demo.sh ROOT BUILD      (BUILD holds bin/quarrix-cli)
set -u
root=${1:?usage: check_demo.sh ROOT BUILD}
build=${2:?usage: check_demo.sh ROOT BUILD}
cli="$build/bin/quarrix-cli"
workbook="$root/samples/demo.xlsx"
port=${QUARRIX_TEST_PORT:-3306}
user=${QUARRIX_TEST_USER:-quarrix}
password=${QUARRIX_TEST_PASSWORD:-quarrix-sandbox}
# shellcheck source=../tests/cli/expect_lib.sh
source "$root/tests/cli/expect_lib.sh"
workdir=$(mktemp -d)
trap 'rm -rf "$workdir"' EXIT

sql() {
  MYSQL_PWD=$password mariadb --no-defaults --protocol=TCP -h 127.0.0.1 -P "$port" -u "$user" \
    --default-character-set=utf8mb4 --batch --skip-column-names "$@"
}

# The rows below the header of a dump, as the mariadb client's batch output shows a table:
# one line per spreadsheet row, the columns of the header row tab separated, an empty text
# where the dump has no cell. The dump and the client escape \, tab and line feed alike.
dump_rows() {
  "$cli" dump "$workbook" --sheet "$1" | awk -F'\t' '
    function column(letters,   n, i) {
      n = 0
      for (i = 1; i <= length(letters); i++) n = n * 26 + index("ABCDEFGHIJKLMNOPQRSTUVWXYZ", substr(letters, i, 1))
      return n
    }
    {
      match($1, /^[A-Z]+/)
      c = column(substr($1, 1, RLENGTH)); r = substr($1, RLENGTH + 1) + 0
      text = substr($0, length($1) + 2)
      cell[r, c] = text
      if (r == 1 && c > width) width = c
      if (r > last) last = r
    }
    END {
      for (r = 2; r <= last; r++) {
        line = ""
        for (c = 1; c <= width; c++) line = line (c > 1 ? "\t" : "") cell[r, c]
        print line
      }
    }'
}

if [ ! -x "$cli" ]; then
  echo "$cli is missing"
  exit 1
fi

# The sample as the README describes it.
expect_equal "sheets of demo.xlsx" "$("$cli" sheets "$workbook")" \
  "$(printf '1\tworksheet\tOrders\n2\tworksheet\tCustomers\n3\tchart\tAmounts chart\n4\tworksheet\tNotes')"
while IFS='|' read -r sheet address wanted; do
  got=$("$cli" dump "$workbook" --sheet "$sheet" | awk -F'\t' -v a="$address" '$1 == a { print substr($0, length(a) + 2) }')
  expect_equal "$sheet!$address" "$got" "$wanted"
done <<'CELLS'
Orders|B2|2024-03-04
Orders|F2|$18.90
Orders|F6|$1,249.00
Orders|H6|$2,498.00
Orders|G7|12.5%
Orders|G2|0.0%
Orders|I2|5 Mar 2024
Orders|I40|
Orders|A43|10442
Customers|C2|02110
Customers|C3|01067
Customers|C10|01310-100
Customers|C11|1050
Customers|F2|€ 25,000.00
Customers|B5|Ελληνικά Τρόφιμα Α.Ε.
Customers|B6|ООО «Северный ветер»
Customers|B7|株式会社さくら商事
Customers|B8|شركة النخيل للتجارة
Customers|G7|桜 🌸 season rush
CELLS
expect_equal "Notes is empty" "$("$cli" dump "$workbook" --sheet Notes)" ""

# The generator and the committed file agree (when the generator can run here).
if /usr/bin/python3 -c 'import openpyxl' 2>/dev/null; then
  PYTHONDONTWRITEBYTECODE=1 /usr/bin/python3 "$root/samples/make_demo.py" "$workdir/demo.xlsx" >/dev/null
  checks=$((checks + 1))
  cmp -s "$workbook" "$workdir/demo.xlsx" ||
    fail "samples/make_demo.py no longer writes the committed samples/demo.xlsx"
else
  echo "note: python3-openpyxl is not installed; regeneration not compared"
fi

if ! sql -e 'SELECT 1' >/dev/null 2>"$workdir/connect"; then
  echo "the sandbox server is not reachable on 127.0.0.1:$port as $user" \
    "($(cat "$workdir/connect")); start it with \`./run db start\`"
  exit 1
fi

# The demo itself, against the sandbox.
export QUARRIX_TEST_PORT=$port QUARRIX_TEST_USER=$user QUARRIX_TEST_PASSWORD=$password
"$root/scripts/demo.sh" "$root" "$build" </dev/null >"$workdir/out" 2>"$workdir/err"
expect_equal "demo exit status" "$?" "0"
out=$(cat "$workdir/out")
expect_equal "demo tables" "$(sql -e 'SHOW TABLES FROM quarrix_demo' | LC_ALL=C sort)" \
  "$(printf 'Customers\nOrders')"
for sheet in Orders Customers; do
  expect_equal "every cell of $sheet in the server" \
    "$(sql -e "SELECT * FROM quarrix_demo.\`$sheet\`")" "$(dump_rows "$sheet")"
  checks=$((checks + 1))
  [[ "$out" == *"==== Table $sheet: first 10 of "*" rows ===="* ]] ||
    fail "demo output lacks the heading of table $sheet" "${out:0:1200}"
done

# A failed conversion fails the demo, and no table listing follows it.
QUARRIX_TEST_PASSWORD="not-$password" "$root/scripts/demo.sh" "$root" "$build" </dev/null \
  >"$workdir/out" 2>"$workdir/err"
expect_equal "demo exit status with a wrong password" "$?" "3"
checks=$((checks + 1))
grep -qF "demo: the conversion failed (quarrix-cli exit status 3)" "$workdir/err" ||
  fail "demo with a wrong password does not say the conversion failed" "$(cat "$workdir/err")"
checks=$((checks + 1))
! grep -qF "SHOW TABLES" "$workdir/out" ||
  fail "demo lists tables after a failed conversion" "$(cat "$workdir/out")"

"$root/scripts/demo.sh" "$root" "$workdir/no-build" </dev/null >"$workdir/out" 2>"$workdir/err"
expect_equal "demo exit status without a build" "$?" "1"

sql -e 'DROP DATABASE IF EXISTS quarrix_demo'
finish
