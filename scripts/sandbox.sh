# The sandbox MariaDB server the tests use, sourced by ./run.
#
# A throwaway data folder under build/sandbox, made afresh at every start, a server that
# listens on 127.0.0.1 only, and a login with a password for the tests. The server is
# stopped by the pid it wrote, after checking that the pid still belongs to it.

SANDBOX_DIR="$BUILD/sandbox"
SANDBOX_DATA="$SANDBOX_DIR/data"
SANDBOX_PIDFILE="$SANDBOX_DIR/mariadbd.pid"
SANDBOX_LOG="$SANDBOX_DIR/mariadbd.log"
SANDBOX_PORT="${QUARRIX_TEST_PORT:-3306}"
SANDBOX_USER=quarrix
SANDBOX_PASSWORD=quarrix-sandbox
SANDBOX_READY_SECONDS=60
# More mariadbd options, as an array a script sets before sourcing (certificates, say).
[ -n "${SANDBOX_SERVER_OPTIONS+set}" ] || SANDBOX_SERVER_OPTIONS=()

# Prints the pid of our own running server, or nothing.
sandbox_pid() {
  [ -f "$SANDBOX_PIDFILE" ] || return 0
  local pid
  pid=$(tr -dc '0-9' <"$SANDBOX_PIDFILE")
  [ -n "$pid" ] || return 0
  # A stale pid file may name a process that is no longer ours.
  if [ -r "/proc/$pid/cmdline" ] && tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "--datadir=$SANDBOX_DATA"; then
    echo "$pid"
  fi
}

sandbox_fail() {
  echo "run: the sandbox server did not come up: $*" >&2
  if [ -f "$SANDBOX_LOG" ]; then
    echo "---- last lines of $SANDBOX_LOG ----" >&2
    tail -n 25 "$SANDBOX_LOG" >&2
  fi
  return 1
}

sandbox_ping() {
  mariadb-admin --no-defaults --protocol=tcp -h 127.0.0.1 -P "$SANDBOX_PORT" \
    -u "$SANDBOX_USER" -p"$SANDBOX_PASSWORD" --connect-timeout=2 ping >/dev/null 2>&1
}

# sandbox_install_db DATADIR LOG INIT_SQL [--user=NAME]: a fresh system database in DATADIR
# (its messages appended to LOG), and in INIT_SQL the statements that make the test login,
# for the server's --init-file.
sandbox_install_db() {
  mariadb-install-db --no-defaults --datadir="$1" "${@:4}" \
    --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
    >>"$2" 2>&1 || return 1
  cat >"$3" <<SQL
CREATE USER IF NOT EXISTS '$SANDBOX_USER'@'%' IDENTIFIED BY '$SANDBOX_PASSWORD';
CREATE USER IF NOT EXISTS '$SANDBOX_USER'@'localhost' IDENTIFIED BY '$SANDBOX_PASSWORD';
GRANT ALL PRIVILEGES ON *.* TO '$SANDBOX_USER'@'%' WITH GRANT OPTION;
GRANT ALL PRIVILEGES ON *.* TO '$SANDBOX_USER'@'localhost' WITH GRANT OPTION;
SQL
}

sandbox_start() {
  local pid
  pid=$(sandbox_pid)
  if [ -n "$pid" ]; then
    echo "run: sandbox already running on 127.0.0.1:$SANDBOX_PORT (pid $pid)"
    return 0
  fi
  if (exec 3<>"/dev/tcp/127.0.0.1/$SANDBOX_PORT") 2>/dev/null; then
    echo "run: port $SANDBOX_PORT on 127.0.0.1 is taken by another program;" \
      "set QUARRIX_TEST_PORT to a free port" >&2
    return 1
  fi
  rm -rf "$SANDBOX_DATA"
  mkdir -p "$SANDBOX_DATA"
  : >"$SANDBOX_LOG"
  local user_opt=()
  [ "$(id -u)" -eq 0 ] && user_opt=(--user=root)
  if ! sandbox_install_db "$SANDBOX_DATA" "$SANDBOX_LOG" "$SANDBOX_DIR/init.sql" "${user_opt[@]}"; then
    sandbox_fail "mariadb-install-db failed"
    return 1
  fi
  setsid mariadbd --no-defaults "${user_opt[@]}" \
    --datadir="$SANDBOX_DATA" --pid-file="$SANDBOX_PIDFILE" \
    --socket="$SANDBOX_DIR/mariadbd.sock" --log-error="$SANDBOX_LOG" \
    --bind-address=127.0.0.1 --port="$SANDBOX_PORT" --skip-name-resolve \
    --init-file="$SANDBOX_DIR/init.sql" \
    --innodb-buffer-pool-size=256M --max-allowed-packet=64M "${SANDBOX_SERVER_OPTIONS[@]}" \
    </dev/null >>"$SANDBOX_LOG" 2>&1 &
  local child=$! waited=0
  until sandbox_ping; do
    if ! kill -0 "$child" 2>/dev/null; then
      sandbox_fail "mariadbd exited"
      return 1
    fi
    if [ "$waited" -ge $((SANDBOX_READY_SECONDS * 4)) ]; then
      sandbox_fail "no answer on 127.0.0.1:$SANDBOX_PORT after ${SANDBOX_READY_SECONDS}s"
      kill -TERM "$child" 2>/dev/null || true
      return 1
    fi
    sleep 0.25
    waited=$((waited + 1))
  done
  echo "run: sandbox running on 127.0.0.1:$SANDBOX_PORT (pid $(sandbox_pid))," \
    "login $SANDBOX_USER, password $SANDBOX_PASSWORD"
}

# stop_server_pid PID WHAT: asks the server to stop and waits for it, killing it after 30 s.
stop_server_pid() {
  local i
  kill -TERM "$1" 2>/dev/null || true
  for ((i = 0; i < 120; i++)); do
    [ -d "/proc/$1" ] || return 0
    sleep 0.25
  done
  echo "run: $2 did not stop within 30s; killing pid $1" >&2
  kill -KILL "$1" 2>/dev/null || true
}

sandbox_stop() {
  local pid
  pid=$(sandbox_pid)
  if [ -z "$pid" ]; then
    echo "run: sandbox not running"
    return 0
  fi
  stop_server_pid "$pid" sandbox
  rm -rf "$SANDBOX_DATA" "$SANDBOX_PIDFILE"
  echo "run: sandbox stopped"
}

sandbox_status() {
  local pid
  pid=$(sandbox_pid)
  if [ -z "$pid" ]; then
    echo "sandbox: not running"
    return 3
  fi
  if sandbox_ping; then
    echo "sandbox: running on 127.0.0.1:$SANDBOX_PORT (pid $pid), login $SANDBOX_USER"
  else
    echo "sandbox: process $pid is up but does not answer on 127.0.0.1:$SANDBOX_PORT"
    return 1
  fi
}
