#!/usr/bin/env bash
# Conversions into a MariaDB Galera cluster: every fixture workbook converted into node 1,
# a sheet widened after its first rows, and a sheet of several replicated fragments, once in
# one transaction and once in the
# bounded commits of a node that limits a transaction's rows, must be on nodes 2 and 3 too,
# identical in its tables, column definitions and rows; no node warns about them. A node
# that requires primary keys refuses the tables, and the refusal says why.
# The cluster is one of this script's own (tests/cluster/cluster_lib.sh).
# Usage: check_cluster.sh QUARRIX_CLI PROJECT_ROOT FIXTURES_DIR
set -u
cli=$1
root=$2
fixtures=$3
# shellcheck source=../cli/expect_lib.sh
source "$root/tests/cli/expect_lib.sh"

# shellcheck source=cluster_lib.sh
source "$root/tests/cluster/cluster_lib.sh"

# Where each node's log stands: what the conversions make the nodes warn about is checked.
declare -A log_lines
for n in 1 2 3; do log_lines[$n]=$(wc -l <"$(cluster_node_dir "$n")/mariadbd.log"); done

convert_into() {
  local node=$1 workbook=$2 database=$3
  MYSQL_PWD=$SANDBOX_PASSWORD "$cli" convert "$workbook" --no-defaults --user "$SANDBOX_USER" \
    --host 127.0.0.1 --port "$(cluster_client_port "$node")" --database "$database" --overwrite \
    </dev/null 2>&1
}

# Every readable fixture into node 1, each into a database of its own.
count=0
for workbook in "$fixtures"/*.xlsx "$fixtures"/*.xls "$fixtures"/*.xlsb; do
  name=$(basename "$workbook")
  case "$name" in damaged_* | password_* | *damaged*) continue ;; esac
  [ -f "$fixtures/expected/$name.password" ] && continue
  count=$((count + 1))
  convert_into 1 "$workbook" "clu_$count" >"$BUILD/out.$count"
done

# A sheet of several replicated fragments (about 11 MB of rows; a fragment holds 4 MB).
/usr/bin/python3 "$root/scripts/make_bench_workbooks.py" xlsx "$BUILD/fragments.xlsx" 100000 || exit 1
count=$((count + 1))
expect_contains "the sheet of many fragments" "$(convert_into 1 "$BUILD/fragments.xlsx" "clu_$count")" \
  "Rows written: 99999"

# A sheet whose table is widened after its first rows went in (a longer type, a column
# more): each change replicates in order with the rows around it.
/usr/bin/python3 "$root/tests/cluster/make_widening_workbook.py" "$BUILD/widened.xlsx" 60000 || exit 1
count=$((count + 1))
expect_contains "the widened sheet" "$(convert_into 1 "$BUILD/widened.xlsx" "clu_$count")" \
  "Rows written: 59999"

# The sheet of many fragments into a node that limits a transaction's rows, as streaming replication
# cannot help with: it goes in commits of at most half that many rows.
cluster_sql 1 "set global wsrep_max_ws_rows = 10000"
count=$((count + 1))
expect_contains "the sheet in bounded commits" "$(convert_into 1 "$BUILD/fragments.xlsx" "clu_$count")" \
  "Rows written: 99999"
cluster_sql 1 "set global wsrep_max_ws_rows = 0"

# Tables without a primary key replicate with the nodes' own implicit keys, silently.
for n in 1 2 3; do
  checks=$((checks + 1))
  warned=$(tail -n +$((log_lines[$n] + 1)) "$(cluster_node_dir "$n")/mariadbd.log" |
    grep -E '\[(Warning|ERROR)\]')
  [ -z "$warned" ] || fail "node $n warned while the workbooks were converted" "$warned"
done

# A node set to require primary keys refuses each table, and the refusal says why.
cluster_sql 2 "set global wsrep_mode = 'REQUIRED_PRIMARY_KEY'"
expect_contains "a node requiring primary keys" \
  "$(convert_into 2 "$BUILD/fragments.xlsx" "needs_keys")" "Table should have PRIMARY KEY defined"
cluster_sql 2 "set global wsrep_mode = ''"

# The demo of `./run demo cluster`: through node 1, read back from node 3.
# shellcheck source=../../scripts/demo.sh
source "$root/scripts/demo.sh"
demo_out=$(QUARRIX_TEST_PORT=$(cluster_client_port 1) QUARRIX_TEST_USER=$SANDBOX_USER \
  QUARRIX_TEST_PASSWORD=$SANDBOX_PASSWORD QUARRIX_DEMO_READ_PORT=$(cluster_client_port 3) \
  demo_run "$root" "$(dirname "$(dirname "$cli")")" 2>&1 </dev/null)
expect_contains "the demo read back from node 3" "$demo_out" "Table Orders: first 10 of 42 rows"
expect_contains "the demo's end" "$demo_out" "demo: done."

# What a node holds of them: every column's definition and every table's checksum. The
# reading session waits until the node has applied what the cluster committed before it.
node_state() {
  local n=$1 tables table
  cluster_sql "$n" "select table_schema, table_name, ordinal_position, column_name, column_type,
    column_default, is_nullable, collation_name from information_schema.columns
    where table_schema like 'clu\\_%' order by 1, 2, 3"
  tables=$(cluster_sql "$n" "select concat('\`', table_schema, '\`.\`', table_name, '\`')
    from information_schema.tables where table_schema like 'clu\\_%' order by 1")
  while IFS= read -r table; do
    [ -n "$table" ] && cluster_sql "$n" "set session wsrep_sync_wait = 1; checksum table $table"
  done <<<"$tables"
}
first=$(node_state 1)
checks=$((checks + 1))
[ "$(printf '%s\n' "$first" | grep -c .)" -gt "$count" ] ||
  fail "node 1 holds too little of the $count workbooks" "$first" "$(cat "$BUILD"/out.* | head -20)"
for n in 2 3; do
  checks=$((checks + 1))
  other=$(node_state "$n")
  [ "$other" == "$first" ] || fail "node $n differs from node 1" \
    "$(diff <(printf '%s\n' "$first") <(printf '%s\n' "$other") | head -n 20)"
done
echo "$count workbooks converted into node 1; $(printf '%s\n' "$first" | grep -c 'clu_') columns and" \
  "tables compared on every node"
finish
