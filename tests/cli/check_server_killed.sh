#!/usr/bin/env bash
# A server that dies in the middle of a conversion: quarrix-cli must end the run within ten
# seconds with the lost-connection message and a summary that says what was done.
# The server is one of this script's own (a throwaway sandbox on a free port), killed by its
# pid while a large worksheet streams into it.
# Usage: check_server_killed.sh QUARRIX_CLI PROJECT_ROOT
set -u
cli=$1
root=$2
# shellcheck source=expect_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/expect_lib.sh"

BUILD=$(mktemp -d)
for candidate in $(seq 3340 3399); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    QUARRIX_TEST_PORT=$candidate
    break
  fi
done
# shellcheck source=../../scripts/sandbox.sh
source "$root/scripts/sandbox.sh"
trap 'sandbox_stop >/dev/null; rm -rf "$BUILD"' EXIT

sandbox_start >/dev/null || exit 1
# The server is killed on purpose: no job notice for it.
disown -a
workbook="$BUILD/large.xlsx"
/usr/bin/python3 "$root/scripts/make_bench_workbooks.py" xlsx "$workbook" 300000 || exit 1

MYSQL_PWD=$SANDBOX_PASSWORD "$cli" convert "$workbook" --user "$SANDBOX_USER" --host 127.0.0.1 \
  --port "$SANDBOX_PORT" --database killed_run </dev/null >"$BUILD/out" 2>"$BUILD/err" &
cli_pid=$!

# The table exists once its first rows were read: the rows are flowing.
for ((i = 0; i < 240; i++)); do
  tables=$(MYSQL_PWD=$SANDBOX_PASSWORD mariadb --no-defaults -h 127.0.0.1 -P "$SANDBOX_PORT" \
    -u "$SANDBOX_USER" -B -N -e \
    "select count(*) from information_schema.tables where table_schema = 'killed_run'" 2>/dev/null)
  [ "${tables:-0}" -gt 0 ] && break
  kill -0 "$cli_pid" 2>/dev/null || break
  sleep 0.05
done
sleep 0.3
server=$(sandbox_pid)
checks=$((checks + 1))
if ! kill -0 "$cli_pid" 2>/dev/null; then
  fail "the conversion ended before the server could be killed" "$(cat "$BUILD/err")"
else
  kill -KILL "$server"
  killed_at=$(date +%s%N)
  while kill -0 "$cli_pid" 2>/dev/null; do
    if [ $(($(date +%s%N) - killed_at)) -gt 15000000000 ]; then
      kill -TERM "$cli_pid"
      break
    fi
    sleep 0.05
  done
  wait "$cli_pid"
  status=$?
  elapsed_ms=$((($(date +%s%N) - killed_at) / 1000000))
  echo "the run ended ${elapsed_ms} ms after the server was killed"
  [ "$elapsed_ms" -le 10000 ] || fail "the run took ${elapsed_ms} ms to end after the server died"
  checks=$((checks + 1))
  [ "$status" -eq 1 ] || fail "exit $status after the server died, wanted 1" "$(cat "$BUILD/err")"
  output="$(cat "$BUILD/out" "$BUILD/err")"
  expect_contains "the message" "$output" "The connection with the MySQL server was lost."
  expect_contains "the summary" "$output" "the connection with the server was lost"
  expect_contains "the summary's worksheet" "$output" "Data"
fi

finish
