#!/usr/bin/env bash
# The demo: converts samples/demo.xlsx into the sandbox server with quarrix-cli and shows
# what arrived, table by table, through the mariadb client.
#
#   scripts/demo.sh [ROOT [BUILD]]      ROOT: the repository (default: this script's parent),
#                                       BUILD: the build folder (default: ROOT/build)
#
# Sourced by ./run, it only defines demo_run ROOT BUILD; ./run has built the programs and
# started the sandbox, and stops it afterwards. Run on its own, it expects the same.
# QUARRIX_TEST_PORT, QUARRIX_TEST_USER and QUARRIX_TEST_PASSWORD name the server, as for the
# tests; without them, the sandbox's own port and login. QUARRIX_DEMO_READ_PORT, when set,
# is another node of the same cluster that the tables are read back from. Exit status: that of the conversion
# when it failed (1: worksheets skipped for a failure or rows refused, 2: usage, 3: no
# connection or an unreadable workbook), 1 when a step after it failed, else 0.

DEMO_DATABASE=quarrix_demo
DEMO_ROWS=10

demo_heading() {
  printf '\n==== %s ====\n\n' "$*"
}

demo_fail() {
  echo "demo: $*" >&2
}

# The mariadb client on the demo database, over TCP, with the password from the environment
# rather than the command line. On another cluster node, each read first waits until the
# node has applied what the cluster committed.
demo_sql() {
  local sync=()
  [ "$DEMO_READ_PORT" = "$DEMO_PORT" ] || sync=(--init-command="set session wsrep_sync_wait = 1")
  MYSQL_PWD="$DEMO_PASSWORD" mariadb --no-defaults --protocol=TCP -h 127.0.0.1 \
    -P "$DEMO_READ_PORT" -u "$DEMO_USER" --default-character-set=utf8mb4 "${sync[@]}" \
    --database="$DEMO_DATABASE" "$@"
}

# A table name as an SQL identifier: in backticks, a backtick inside doubled.
demo_quote() {
  local name=$1
  # shellcheck disable=SC2016 # the backticks are the quotes, not a command
  printf '`%s`' "${name//\`/\`\`}"
}

demo_run() {
  local root=${1:?demo_run ROOT BUILD} build=${2:?demo_run ROOT BUILD}
  local cli="$build/bin/quarrix-cli" workbook="$root/samples/demo.xlsx"
  if [ -z "${SANDBOX_USER:-}" ]; then
    # shellcheck source=scripts/sandbox.sh
    BUILD=$build source "$root/scripts/sandbox.sh"
  fi
  DEMO_PORT=${QUARRIX_TEST_PORT:-$SANDBOX_PORT}
  DEMO_USER=${QUARRIX_TEST_USER:-$SANDBOX_USER}
  DEMO_PASSWORD=${QUARRIX_TEST_PASSWORD:-$SANDBOX_PASSWORD}
  DEMO_READ_PORT=${QUARRIX_DEMO_READ_PORT:-$DEMO_PORT}

  [ -x "$cli" ] || { demo_fail "$cli is missing: build first (./run build)"; return 1; }
  [ -f "$workbook" ] || { demo_fail "$workbook is missing (samples/make_demo.py writes it)"; return 1; }
  command -v mariadb >/dev/null 2>&1 || { demo_fail "the mariadb client is not installed"; return 1; }

  demo_heading "Sheets of samples/demo.xlsx (quarrix-cli sheets)"
  "$cli" sheets "$workbook" || { demo_fail "the workbook could not be listed"; return 1; }

  demo_heading "Converting into database $DEMO_DATABASE on 127.0.0.1:$DEMO_PORT (quarrix-cli convert)"
  echo "\$ MYSQL_PWD=... quarrix-cli convert samples/demo.xlsx --user $DEMO_USER --host 127.0.0.1 --port $DEMO_PORT --database $DEMO_DATABASE --overwrite"
  echo
  local converted=0
  MYSQL_PWD="$DEMO_PASSWORD" "$cli" convert "$workbook" --user "$DEMO_USER" \
    --host 127.0.0.1 --port "$DEMO_PORT" --database "$DEMO_DATABASE" --overwrite \
    </dev/null || converted=$?
  case $converted in
    0) ;;
    1) demo_fail "the conversion skipped a worksheet or refused rows (see above); showing what was written" ;;
    *)
      demo_fail "the conversion failed (quarrix-cli exit status $converted)"
      return "$converted"
      ;;
  esac

  [ "$DEMO_READ_PORT" = "$DEMO_PORT" ] ||
    demo_heading "Read back from the cluster's node on 127.0.0.1:$DEMO_READ_PORT"
  demo_heading "Tables in $DEMO_DATABASE (SHOW TABLES)"
  demo_sql --table -e 'SHOW TABLES' || { demo_fail "the database could not be read"; return 1; }
  local list
  list=$(demo_sql --batch --raw --skip-column-names -e 'SHOW TABLES') ||
    { demo_fail "the tables could not be listed"; return 1; }
  if [ -z "$list" ]; then
    demo_fail "the conversion wrote no table"
    return 1
  fi

  local tables table quoted count
  mapfile -t tables <<<"$list"
  for table in "${tables[@]}"; do
    quoted=$(demo_quote "$table")
    count=$(demo_sql --batch --skip-column-names -e "SELECT COUNT(*) FROM $quoted") ||
      { demo_fail "table $table could not be read"; return 1; }
    demo_heading "Table $table: first $((count < DEMO_ROWS ? count : DEMO_ROWS)) of $count rows"
    if [ "$count" -eq 0 ]; then
      echo "(no rows)"
      continue
    fi
    demo_sql --table -e "SELECT * FROM $quoted LIMIT $DEMO_ROWS" ||
      { demo_fail "table $table could not be read"; return 1; }
  done

  echo
  if [ "$converted" -ne 0 ]; then
    demo_fail "done, with the conversion's failures above"
    return "$converted"
  fi
  echo "demo: done."
}

if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  demo_root=${1:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
  demo_run "$demo_root" "${2:-$demo_root/build}"
fi
