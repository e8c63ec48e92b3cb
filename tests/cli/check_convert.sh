#!/usr/bin/env bash
# Checks `quarrix-cli convert` from outside: usage errors and exit codes, --sql without a
# server and its script run by the mariadb client, conversions read back with the client,
# the overwrite rule, the password sources and the terminal dialogue.
# Usage: check_convert.sh QUARRIX_CLI FIXTURES_DIR
# Needs the sandbox server (QUARRIX_TEST_PORT / QUARRIX_TEST_USER / QUARRIX_TEST_PASSWORD).
set -u
cli=$1
fixtures=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/convert_test_lib.sh"

texts="$here/cli_texts.xlsx"
people_rows=$'O\'Brien\tC:\\\\new\\\\table\t1,234.50\t12.5%\t2024-03-01\t00123
Zoë 😀\tends with backslash\\\\\t0.00\t100.0%\t1999-12-31\t007
say "cheese"\tback`tick; DROP TABLE x; --\t-42.25\t50.0%\t\t0
padded\t漢字\t\t\t\t'

# ---- Usage errors and unavailable inputs: arguments, wanted exit code, text on stderr.
while IFS='|' read -r wanted_status wanted_text args; do
  [ -z "$wanted_status" ] && continue
  eval "set -- $args"
  run_cli env -u MYSQL_PWD "$cli" convert "$@"
  expect_status "convert $args" "$wanted_status"
  expect_contains "stderr of convert $args" "$err" "$wanted_text"
done <<EOF
2|no WORKBOOK given|--user u
2|no --user given|"$texts"
2|unknown option '--bogus'|"$texts" --user u --bogus
2|needs a value|"$texts" --user
2|--port must be a number from 1 to 65535, not '0'|"$texts" --user u --port 0
2|not '65536'|"$texts" --user u --port 65536
2|not '33o6'|"$texts" --user u --port=33o6
2|--header-row must be a row number from 1 to 1048576, not '0'|"$texts" --user u --header-row 0
2|not '1048577'|"$texts" --user u --header-row=1048577
2|unexpected argument|"$texts" other.xlsx --user u
2|no worksheet named 'Nope'|"$texts" --user u --sheet People --sheet Nope
2|no worksheet named 'Chart'|"$texts" --user u --sheet Chart
2|cannot read the password file|"$texts" --user u --password-file /nonexistent/pw
2|it is a folder|"$texts" --user u --password-file /
2|MYSQL_PWD|"$texts" --user u
3|does not exist|"$fixtures/no_such_workbook.xlsx" --user u
3|password|"$fixtures/password_secret.xlsx" --user u
3|The password you supplied is not correct|"$fixtures/password_secret.xlsx" --user u --sql --workbook-password-file /dev/null
2|cannot read the workbook password file|"$texts" --user u --sql --workbook-password-file /nonexistent/pw
3|cannot connect to 127.0.0.1 on port 1:|"$texts" --user u --host 127.0.0.1 --port 1 --password-file /dev/null
EOF

# A server that answers and refuses says why, even when emptier ports are tried after it.
run_cli env MYSQL_PWD=wrong-password "$cli" convert "$texts" --user "$user" --host 127.0.0.1 \
  --port "$port" --database cli_conv_denied
expect_status "wrong password" 3
expect_contains "wrong password" "$err" "Access denied"

# ---- --sql: statements on stdout with no server, password or reachable host.
run_cli env -u MYSQL_PWD "$cli" convert "$texts" --user nobody --host unreachable.invalid \
  --port 1 --database cli_conv_script --sql --overwrite
expect_status "--sql" 0
expect_contains "--sql script" "$out" 'DROP DATABASE IF EXISTS `cli_conv_script`;'
expect_contains "--sql script" "$out" 'create table `People`'
expect_contains "--sql script" "$out" "'C:\\new\\table'"
expect_lacks "--sql script (the summary goes to stderr)" "$out" "Converted worksheets"
expect_contains "--sql summary" "$err" "  People: 4 rows"
script=$out

# The script, run by the plain client with its own defaults, gives what a direct conversion
# gives: backslashes and four-byte characters included.
sql </dev/null -e 'DROP DATABASE IF EXISTS `cli_conv_script`'
sql_plain <<<"$script" >"$workdir/out" 2>&1
status=$? out=$(cat "$workdir/out") err=
expect_status "the --sql script run by mariadb" 0
expect_table "People from the script" cli_conv_script People "$people_rows"

# A workbook with a password of its own opens with the password file's first line.
printf 'secret\nnot this line\n' >"$workdir/workbook-password"
run_cli "$cli" convert "$fixtures/password_secret.xlsx" --user u --sql --database cli_conv_secret \
  --workbook-password-file "$workdir/workbook-password"
expect_status "--workbook-password-file" 0
expect_contains "--workbook-password-file" "$out" 'create table `'

# Sheets by name or by position (the chart sheet counts): only Totals.
run_cli "$cli" convert "$texts" --user u --sql --database cli_conv_pick --sheet 4
expect_contains "--sheet 4" "$out" 'create table `Totals`'
expect_lacks "--sheet 4" "$out" 'create table `People`'
run_cli "$cli" convert "$texts" --user u --sql --database cli_conv_pick --sheet Totals
expect_lacks "--sheet Totals" "$out" 'create table `People`'

# ---- A direct conversion, the database named after the workbook (my.data.xlsx -> my.data).
copy="$workdir/cli_conv.default.xlsx"
cp "$texts" "$copy"
sql -e 'DROP DATABASE IF EXISTS `cli_conv.default`'
run_cli "$cli" convert "$copy" --user "$user" --host 127.0.0.1 --port "$port"
expect_status "direct conversion" 0
expect_table "People" cli_conv.default People "$people_rows"
expect_table "Totals" cli_conv.default Totals $'North\t10\nSouth\t20'
expect_table "tables" cli_conv.default "" $'People\nTotals'
for line in "Database: cli_conv.default" "  People: 4 rows" "  Totals: 2 rows" \
  "  Empty: empty worksheet" "Refused rows: 0" "Rows written: 6" "rows per second"; do
  expect_contains "summary" "$out" "$line"
done

# ---- An existing database is kept without --overwrite and replaced with it.
sql -e 'CREATE TABLE `cli_conv.default`.`keep_me` (x int)'
run_cli "$cli" convert "$copy" --user "$user" --host 127.0.0.1 --port "$port"
expect_status "existing database without --overwrite" 1
expect_contains "existing database without --overwrite" "$out" "--overwrite replaces it"
expect_table "untouched database" cli_conv.default "" $'People\nTotals\nkeep_me'
run_cli "$cli" convert "$copy" --user "$user" --host 127.0.0.1 --port "$port" --overwrite --sheet Totals
expect_status "existing database with --overwrite" 0
expect_table "replaced database" cli_conv.default "" 'Totals'

# ---- The password from a file: its first line without the line ending (CRLF too).
printf '%s\r\nsecond line\n' "$password" >"$workdir/password"
run_cli env -u MYSQL_PWD "$cli" convert "$texts" --user "$user" --host 127.0.0.1 \
  --port "$port" --password-file "$workdir/password" --database cli_conv_pwfile --overwrite
expect_status "--password-file" 0

# ---- --summary json: one JSON object on stdout that scripts can read; with --header-row.
run_cli "$cli" convert "$texts" --user "$user" --host 127.0.0.1 --port "$port" \
  --database cli_conv_json --overwrite --summary json --header-row 2
expect_status "--summary json" 0
checks=$((checks + 1))
if ! report=$(printf '%s' "$out" | /usr/bin/python3 -c '
import json, sys
d = json.load(sys.stdin)
sheets = {w["name"]: w for w in d["worksheets"]}
assert d["database"] == "cli_conv_json" and d["end"] == "completed" and d["succeeded"], d
assert d["connection"] == {"encrypted": False, "tls": None}, d["connection"]
assert sheets["People"]["table"] == "People" and sheets["People"]["rows"] == 3, sheets
assert d["header_row"] == 2 and d["rows_left_out"] == len(sheets), d
assert d["rows_written"] == sum(w["rows"] for w in sheets.values()), d
assert [s["name"] for s in d["skipped"]] == ["Empty"] and d["refused"] == [], d
print("ok")' 2>&1); then
  fail "--summary json: not the expected object" "$report" "stdout: ${out:0:600}"
fi
run_cli "$cli" convert "$texts" --user u --summary xml
expect_status "--summary xml" 2
expect_contains "--summary xml" "$err" "--summary must be text or json, not 'xml'"
run_cli "$cli" convert "$texts" --user u --sql --summary json
expect_status "--summary json with --sql" 2

# ---- At a terminal: the password prompt does not echo, the overwrite question is asked,
# a progress line is drawn on stderr.
pty() { run_cli /usr/bin/python3 "$here/pty_session.py" "$@"; }
pty --expect "Password for $user: " --send "$password\\n" --expect "Replace it? [y/N] " \
  --send 'n\n' -- env -u MYSQL_PWD "$cli" convert "$texts" --user "$user" --host 127.0.0.1 \
  --port "$port" --database cli_conv_pwfile
expect_status "password typed, overwrite answered no" 1
expect_lacks "password prompt (no echo)" "$out" "$password"
expect_contains "overwrite question" "$out" "Database 'cli_conv_pwfile' exists. Replace it? [y/N]"
pty --expect "Replace it? [y/N] " --send 'y\n' -- "$cli" convert "$texts" --user "$user" \
  --host 127.0.0.1 --port "$port" --database cli_conv_pwfile
expect_status "overwrite answered yes" 0
expect_contains "progress line" "$out" "5/5 rows"
expect_contains "summary after the progress line" "$out" $'\e[K'"Selected MS Excel"

# ---- Ctrl-C stops the run cleanly, here while it waits to replace a database that another
# session is reading: the summary still comes, nothing is converted, the exit says failure.
sql -e 'DROP DATABASE IF EXISTS cli_conv_stop; CREATE DATABASE cli_conv_stop;
        CREATE TABLE cli_conv_stop.t (x int); INSERT INTO cli_conv_stop.t VALUES (1)'
sql -e 'START TRANSACTION; SELECT * FROM cli_conv_stop.t; SELECT SLEEP(4); COMMIT' >/dev/null &
reader=$!
sleep 0.5
pty --sleep 1 --send '^C' -- "$cli" convert "$texts" --user "$user" --host 127.0.0.1 \
  --port "$port" --database cli_conv_stop --overwrite
wait "$reader"
expect_status "Ctrl-C during a run" 1
expect_contains "Ctrl-C during a run" "$out" "stopping after the row in progress"
expect_contains "Ctrl-C during a run" "$out" "The conversion was stopped"
expect_table "Ctrl-C during a run" cli_conv_stop "" ""

sql -e 'DROP DATABASE IF EXISTS `cli_conv.default`; DROP DATABASE IF EXISTS `cli_conv_script`;
        DROP DATABASE IF EXISTS `cli_conv_pwfile`; DROP DATABASE IF EXISTS cli_conv_stop;
        DROP DATABASE IF EXISTS cli_conv_json'
finish
