# A three-node MariaDB Galera cluster for tests and the demo, sourced by ./run.
#
# Nodes 1 to 3 listen on 127.0.0.1 only: client ports ${QUARRIX_CLUSTER_PORT:-3316} to +2,
# and ports of their own for group communication, incremental state transfer (IST) and
# snapshot state transfer (SST). Node 1 is bootstrapped from a fresh data folder under
# build/cluster with the sandbox's login (scripts/sandbox.sh, sourced first); nodes 2 and 3
# join it through an rsync snapshot transfer. Each node is stopped by the pid it wrote,
# after checking that the pid is ours.

CLUSTER_DIR="$BUILD/cluster"
CLUSTER_PORT="${QUARRIX_CLUSTER_PORT:-3316}"
CLUSTER_NODES=3
CLUSTER_READY_SECONDS=120
CLUSTER_PROVIDER=/usr/lib/galera/libgalera_smm.so

cluster_client_port() { echo $((CLUSTER_PORT + $1 - 1)); }
# Group communication, IST and SST ports: 1300, 1400 and 1500 above the client port.
cluster_gcomm_port() { echo $(($(cluster_client_port "$1") + 1300)); }
cluster_ist_port() { echo $(($(cluster_client_port "$1") + 1400)); }
cluster_sst_port() { echo $(($(cluster_client_port "$1") + 1500)); }
cluster_node_dir() { echo "$CLUSTER_DIR/node$1"; }

# Prints the pid of node $1 when it runs and is ours, or nothing.
cluster_pid() {
  local dir pid
  dir=$(cluster_node_dir "$1")
  [ -f "$dir/mariadbd.pid" ] || return 0
  pid=$(tr -dc '0-9' <"$dir/mariadbd.pid")
  [ -n "$pid" ] || return 0
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "--datadir=$dir/data"; then
    echo "$pid"
  fi
}

cluster_sql() {
  MYSQL_PWD=$SANDBOX_PASSWORD mariadb --no-defaults --protocol=tcp -h 127.0.0.1 \
    -P "$(cluster_client_port "$1")" -u "$SANDBOX_USER" --connect-timeout=2 -B -N -e "$2" 2>/dev/null
}

cluster_fail() {
  echo "run: the cluster did not come up: $*" >&2
  local n
  for ((n = 1; n <= CLUSTER_NODES; n++)); do
    if [ -f "$(cluster_node_dir "$n")/mariadbd.log" ]; then
      echo "---- last lines of node $n's log ----" >&2
      tail -n 15 "$(cluster_node_dir "$n")/mariadbd.log" >&2
    fi
  done
  return 1
}

cluster_start_node() {
  local n=$1 dir addresses="" m
  dir=$(cluster_node_dir "$n")
  for ((m = 1; m <= CLUSTER_NODES; m++)); do
    addresses+="${addresses:+,}127.0.0.1:$(cluster_gcomm_port "$m")"
  done
  local bootstrap=()
  [ "$n" -eq 1 ] && bootstrap=(--wsrep-new-cluster --init-file="$CLUSTER_DIR/init.sql")
  setsid mariadbd --no-defaults "${CLUSTER_USER_OPT[@]}" \
    --datadir="$dir/data" --pid-file="$dir/mariadbd.pid" --socket="$dir/mariadbd.sock" \
    --log-error="$dir/mariadbd.log" --bind-address=127.0.0.1 --port="$(cluster_client_port "$n")" \
    --skip-name-resolve --innodb-buffer-pool-size=128M --max-allowed-packet=64M \
    --binlog-format=ROW --default-storage-engine=InnoDB --innodb-autoinc-lock-mode=2 \
    --wsrep-on=ON --wsrep-provider="$CLUSTER_PROVIDER" --wsrep-cluster-name=quarrix_test \
    --wsrep-node-name="node$n" --wsrep-node-address="127.0.0.1:$(cluster_gcomm_port "$n")" \
    --wsrep-cluster-address="gcomm://$addresses" \
    --wsrep-provider-options="gmcast.listen_addr=tcp://127.0.0.1:$(cluster_gcomm_port "$n");ist.recv_addr=127.0.0.1:$(cluster_ist_port "$n")" \
    --wsrep-sst-method=rsync --wsrep-sst-receive-address="127.0.0.1:$(cluster_sst_port "$n")" \
    "${bootstrap[@]}" </dev/null >>"$dir/mariadbd.log" 2>&1 &
}

# Waits until node $1 answers and is ready, in a primary component of $2 nodes.
cluster_wait_node() {
  local n=$1 size=$2 waited=0 state
  while :; do
    state=$(cluster_sql "$n" "select concat(variable_value) from information_schema.global_status
      where variable_name in ('wsrep_ready', 'wsrep_cluster_size') order by variable_name" | tr '\n' ' ')
    [ "$state" = "$size ON " ] && return 0
    [ "$waited" -ge $((CLUSTER_READY_SECONDS * 4)) ] && return 1
    sleep 0.25
    waited=$((waited + 1))
  done
}

cluster_start() {
  local n port
  [ -x /usr/sbin/mariadbd ] && [ -f "$CLUSTER_PROVIDER" ] ||
    { echo "run: the cluster needs mariadb-server and galera-4" >&2; return 1; }
  if [ -n "$(cluster_pid 1)" ]; then
    echo "run: cluster already running on 127.0.0.1:$CLUSTER_PORT to $((CLUSTER_PORT + 2))"
    return 0
  fi
  for ((n = 1; n <= CLUSTER_NODES; n++)); do
    for port in $(cluster_client_port "$n") $(cluster_gcomm_port "$n") $(cluster_ist_port "$n") \
      $(cluster_sst_port "$n"); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
        echo "run: port $port on 127.0.0.1 is taken; set QUARRIX_CLUSTER_PORT elsewhere" >&2
        return 1
      fi
    done
  done
  rm -rf "$CLUSTER_DIR"
  for ((n = 1; n <= CLUSTER_NODES; n++)); do
    mkdir -p "$(cluster_node_dir "$n")/data"
    : >"$(cluster_node_dir "$n")/mariadbd.log"
  done
  # As root the nodes run as the server's own account: the snapshot transfer's rsync daemon
  # would otherwise write as nobody into folders that are root's.
  CLUSTER_USER_OPT=()
  if [ "$(id -u)" -eq 0 ]; then
    CLUSTER_USER_OPT=(--user=mysql)
    chown -R mysql: "$CLUSTER_DIR"
  fi
  if ! sandbox_install_db "$(cluster_node_dir 1)/data" "$(cluster_node_dir 1)/mariadbd.log" \
    "$CLUSTER_DIR/init.sql" "${CLUSTER_USER_OPT[@]}"; then
    cluster_fail "mariadb-install-db failed"
    return 1
  fi
  cluster_start_node 1
  cluster_wait_node 1 1 || { cluster_fail "node 1 did not bootstrap"; cluster_stop >/dev/null; return 1; }
  # The joiners one after the other: each takes its snapshot from a node already synced.
  for ((n = 2; n <= CLUSTER_NODES; n++)); do
    cluster_start_node "$n"
    cluster_wait_node "$n" "$n" ||
      { cluster_fail "node $n did not join"; cluster_stop >/dev/null; return 1; }
  done
  for ((n = 1; n <= CLUSTER_NODES; n++)); do
    cluster_wait_node "$n" "$CLUSTER_NODES" ||
      { cluster_fail "node $n does not see $CLUSTER_NODES nodes"; cluster_stop >/dev/null; return 1; }
  done
  echo "run: cluster of $CLUSTER_NODES nodes running on 127.0.0.1:$CLUSTER_PORT to" \
    "$((CLUSTER_PORT + CLUSTER_NODES - 1)), login $SANDBOX_USER, password $SANDBOX_PASSWORD"
}

cluster_stop() {
  local n pid stopped=0
  for ((n = CLUSTER_NODES; n >= 1; n--)); do
    pid=$(cluster_pid "$n")
    [ -n "$pid" ] || continue
    stop_server_pid "$pid" "node $n"
    stopped=$((stopped + 1))
  done
  # The logs stay for a look after a failure; the next start begins afresh.
  for ((n = 1; n <= CLUSTER_NODES; n++)); do rm -rf "$(cluster_node_dir "$n")/data"; done
  echo "run: cluster stopped ($stopped nodes were running)"
}

cluster_status() {
  local n pid state failed=0
  for ((n = 1; n <= CLUSTER_NODES; n++)); do
    pid=$(cluster_pid "$n")
    if [ -z "$pid" ]; then
      echo "node $n: not running"
      failed=3
      continue
    fi
    state=$(cluster_sql "$n" "select group_concat(concat(variable_name, '=', variable_value)
      order by variable_name separator ' ') from information_schema.global_status
      where variable_name in ('wsrep_ready', 'wsrep_cluster_size', 'wsrep_local_state_comment',
      'wsrep_cluster_status')")
    echo "node $n: pid $pid, 127.0.0.1:$(cluster_client_port "$n"), ${state:-not answering}"
    [ -n "$state" ] || failed=1
  done
  return $failed
}
