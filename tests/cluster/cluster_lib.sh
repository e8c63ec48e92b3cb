# shellcheck shell=bash
# A three-node Galera cluster of the calling check's own (scripts/cluster.sh) on free ports,
# with a temporary folder in BUILD; the nodes are stopped by their pids when the check exits.
# Sourced with `root` set to the project's root.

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
# shellcheck disable=SC2154 # root is the caller's
source "$root/scripts/sandbox.sh"
# shellcheck source=../../scripts/cluster.sh
source "$root/scripts/cluster.sh"
trap 'cluster_stop >/dev/null; rm -rf "$BUILD"' EXIT
cluster_start >/dev/null || exit 1

# The rows of a table on node $1, counted once the node has applied what the cluster
# committed; nothing when the table is not there.
cluster_rows() {
  cluster_sql "$1" "set session wsrep_sync_wait = 1; select count(*) from $2"
}
