#!/usr/bin/env bash
# A cluster node that fails in the middle of a conversion: quarrix-cli must end the run with
# the reason and a summary that says what was done, and no node may keep rows of the
# worksheet it was converting.
#  - A node that leaves the cluster but keeps running (cut off from the others, it is no
#    longer part of the primary component): the run ends with the node's own reason, and
#    a run started while it is cut off ends at once with the same.
#  - The node the client is connected to, killed by its pid: the run ends within ten
#    seconds with the lost-connection message.
# The cluster is one of this script's own (tests/cluster/cluster_lib.sh).
# Usage: check_node_faults.sh QUARRIX_CLI PROJECT_ROOT
set -u
cli=$1
root=$2
# shellcheck source=../cli/expect_lib.sh
source "$root/tests/cli/expect_lib.sh"
# shellcheck source=cluster_lib.sh
source "$root/tests/cluster/cluster_lib.sh"
# A node is killed on purpose: no job notice for it.
disown -a

workbook="$BUILD/large.xlsx"
/usr/bin/python3 "$root/scripts/make_bench_workbooks.py" xlsx "$workbook" 300000 || exit 1

# Starts converting the workbook into node $1's database $2, and returns once its rows flow
# (the table exists once its first rows were read); the run's pid is in `run_pid`.
start_conversion() {
  local node=$1 database=$2 i tables
  MYSQL_PWD=$SANDBOX_PASSWORD "$cli" convert "$workbook" --no-defaults --user "$SANDBOX_USER" \
    --host 127.0.0.1 --port "$(cluster_client_port "$node")" --database "$database" \
    </dev/null >"$BUILD/out.$database" 2>&1 &
  run_pid=$!
  for ((i = 0; i < 400; i++)); do
    tables=$(cluster_sql "$node" "select count(*) from information_schema.tables
      where table_schema = '$database'")
    [ "${tables:-0}" -gt 0 ] && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.05
  done
  sleep 0.3
  checks=$((checks + 1))
  kill -0 "$run_pid" 2>/dev/null && return 0
  fail "the conversion into $database ended before the fault" "$(cat "$BUILD/out.$database")"
  return 1
}

# Waits for the run to end, at most $1 seconds; leaves its exit status in `status`, its
# output in `out`, and how long it took in `elapsed_ms`.
await_conversion() {
  local limit_ms=$(($1 * 1000)) began
  began=$(date +%s%N)
  while kill -0 "$run_pid" 2>/dev/null; do
    if [ $((($(date +%s%N) - began) / 1000000)) -gt $((limit_ms + 20000)) ]; then
      kill -TERM "$run_pid"
      break
    fi
    sleep 0.05
  done
  wait "$run_pid"
  status=$?
  elapsed_ms=$((($(date +%s%N) - began) / 1000000))
  out=$(cat "$BUILD/out.$2")
  # shellcheck disable=SC2034 # read by expect_status
  err=""
  checks=$((checks + 1))
  [ "$elapsed_ms" -le "$limit_ms" ] || fail "$2: the run took $elapsed_ms ms to end, over $1 s"
}

# The table $3 on node $2 holds no rows, or is not there.
expect_no_rows() {
  local rows
  rows=$(cluster_rows "$2" "$3")
  checks=$((checks + 1))
  [ -z "$rows" ] || [ "$rows" = 0 ] || fail "$1: node $2 holds $rows rows of $3"
}

# 1. Node 3 cut off from the other two while rows flow into it.
if start_conversion 3 cut_off; then
  cluster_sql 3 "set global wsrep_provider_options = 'gmcast.isolate=1'"
  await_conversion 30 cut_off
  echo "the run into the node cut off ended ${elapsed_ms} ms later"
  expect_status "cut off" 1
  expect_contains "cut off: the message" "$out" "The MySQL server could not go on with the conversion."
  expect_contains "cut off: the node's reason" "$out" \
    "WSREP has not yet prepared node for application use"
  expect_contains "cut off: the summary" "$out" "Converted worksheets: 0 of 1"
  expect_contains "cut off: no row refused for it" "$out" "Refused rows: 0"
fi
# Still cut off, the node is not prepared for a new run either: it ends at once with why.
out=$(MYSQL_PWD=$SANDBOX_PASSWORD timeout 60 "$cli" convert "$workbook" --no-defaults \
  --user "$SANDBOX_USER" --host 127.0.0.1 --port "$(cluster_client_port 3)" \
  --database while_cut_off </dev/null 2>&1)
status=$?
expect_status "a run into the node still cut off" 1
expect_contains "a run into the node still cut off: why" "$out" \
  "WSREP has not yet prepared node for application use"
cluster_sql 3 "set global wsrep_provider_options = 'gmcast.isolate=0'"
cluster_wait_node 3 3 || fail "node 3 did not rejoin the cluster"
for n in 1 2 3; do expect_no_rows "cut off" "$n" cut_off.Data; done

# 2. Node 1 killed while rows flow into it.
if start_conversion 1 killed; then
  kill -KILL "$(cluster_pid 1)"
  await_conversion 10 killed
  echo "the run into the killed node ended ${elapsed_ms} ms later"
  expect_status "killed" 1
  expect_contains "killed: the message" "$out" "The connection with the MySQL server was lost."
  expect_contains "killed: the summary" "$out" "Data: the connection with the server was lost"
  expect_contains "killed: what became of the table" "$out" "was left on the server, empty"
fi
# The two nodes left are the cluster's primary component, without the killed node's rows.
for n in 2 3; do
  cluster_wait_node "$n" 2 || fail "node $n is not in a primary component of two"
  expect_no_rows "killed" "$n" killed.Data
done

finish
