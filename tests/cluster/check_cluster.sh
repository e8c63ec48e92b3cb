#!/usr/bin/env bash
# Conversions into a MariaDB Galera cluster: every fixture workbook converted into node 1
# must be on nodes 2 and 3 too, identical in its tables, column definitions and rows.
# The cluster is one of this script's own (scripts/cluster.sh on free ports), stopped by its
# nodes' pids at the end.
# Usage: check_cluster.sh QUARRIX_CLI PROJECT_ROOT FIXTURES_DIR
set -u
cli=$1
root=$2
fixtures=$3
# shellcheck source=../cli/expect_lib.sh
source "$root/tests/cli/expect_lib.sh"

BUILD=$(mktemp -d)
chmod 755 "$BUILD"
# Three client ports and, above them, the nodes' own ports (scripts/cluster.sh): all free.
for base in $(seq 3360 3 3396); do
  taken=0
  for offset in 0 1 2 1300 1301 1302 1400 1401 1402 1500 1501 1502; do
    if (exec 3<>"/dev/tcp/127.0.0.1/$((base + offset))") 2>/dev/null; then taken=1; fi
  done
  [ "$taken" -eq 0 ] && break
done
QUARRIX_CLUSTER_PORT=$base
# shellcheck source=../../scripts/sandbox.sh
source "$root/scripts/sandbox.sh"
# shellcheck source=../../scripts/cluster.sh
source "$root/scripts/cluster.sh"
trap 'cluster_stop >/dev/null; rm -rf "$BUILD"' EXIT
cluster_start >/dev/null || exit 1

# Every readable fixture into node 1, each into a database of its own.
count=0
for workbook in "$fixtures"/*.xlsx "$fixtures"/*.xls "$fixtures"/*.xlsb; do
  name=$(basename "$workbook")
  case "$name" in damaged_* | password_* | *damaged*) continue ;; esac
  [ -f "$fixtures/expected/$name.password" ] && continue
  count=$((count + 1))
  MYSQL_PWD=$SANDBOX_PASSWORD "$cli" convert "$workbook" --no-defaults --user "$SANDBOX_USER" \
    --host 127.0.0.1 --port "$(cluster_client_port 1)" --database "clu_$count" --overwrite \
    </dev/null >/dev/null 2>"$BUILD/err.$count"
done

# A sheet of more rows than one replicated fragment holds.
/usr/bin/python3 "$root/scripts/make_bench_workbooks.py" xlsx "$BUILD/fragments.xlsx" 30000 || exit 1
count=$((count + 1))
MYSQL_PWD=$SANDBOX_PASSWORD "$cli" convert "$BUILD/fragments.xlsx" --no-defaults \
  --user "$SANDBOX_USER" --host 127.0.0.1 --port "$(cluster_client_port 1)" \
  --database "clu_$count" --overwrite </dev/null >"$BUILD/out.fragments" 2>&1
expect_contains "the sheet of many fragments" "$(cat "$BUILD/out.fragments")" "Rows written: 29999"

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
  fail "node 1 holds too little of the $count workbooks" "$first" "$(cat "$BUILD"/err.* | head -20)"
for n in 2 3; do
  checks=$((checks + 1))
  other=$(node_state "$n")
  [ "$other" == "$first" ] || fail "node $n differs from node 1" \
    "$(diff <(printf '%s\n' "$first") <(printf '%s\n' "$other") | head -n 20)"
done
echo "$count workbooks converted into node 1; $(printf '%s\n' "$first" | grep -c 'clu_') columns and" \
  "tables compared on every node"
finish
