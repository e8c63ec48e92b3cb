#!/usr/bin/env bash
# A row the server cannot take is reported, never lost silently: with max_allowed_packet
# lowered to 16 KiB, row 4 of cli_long_row.xlsx (two 12,000-character texts) cannot be sent;
# `quarrix-cli convert` exits 1, names the row, and writes every other row. Changes a
# server-wide setting (restored on every way out), so ctest runs it alone.
# Usage: check_convert_refused.sh QUARRIX_CLI
set -u
cli=$1
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
source "$here/convert_test_lib.sh"

original=$(sql -e 'select @@global.max_allowed_packet')
cleanup_steps+=("sql -e 'SET GLOBAL max_allowed_packet=$original; DROP DATABASE IF EXISTS cli_conv_refused'")
sql -e 'SET GLOBAL max_allowed_packet=16384'

run_cli "$cli" convert "$here/cli_long_row.xlsx" --user "$user" --host 127.0.0.1 --port "$port" \
  --database cli_conv_refused --overwrite
expect_status "a refused row" 1
expect_contains "summary" "$out" "Refused rows: 1"
expect_contains "summary" "$out" "  Worksheet 'Notes', row 4: "
expect_contains "summary" "$out" "  Notes: 3 rows"
expect_contains "summary" "$out" "  Small: 2 rows"
expect_contains "summary" "$out" "Rows written: 5"
expect_contains "summary" "$out" "with errors"
expect_table "the rows that fit" cli_conv_refused Notes $'1\tshort\ta\n2\tshort\tb\n4\tshort\td'
expect_table "the other worksheet" cli_conv_refused Small $'a\t1\nb\t2'
finish
