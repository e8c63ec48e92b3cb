#!/usr/bin/env bash
# quarrix-cli convert over TLS and with its settings from option files, against a server of
# this script's own (a throwaway sandbox on a free port) with a certificate made here:
#  - the server's certificate checked against the right authority: the summary says TLS
#    and its version; against another authority: no connection (exit 3) and why; the host
#    name checked only with --ssl-verify-server-cert;
#  - host, port, user, password and TLS settings from --defaults-file ([client] and
#    [quarrix-cli]) without MYSQL_PWD or a prompt; the command line winning over the file;
#    ~/.my.cnf read, and ignored with --no-defaults.
# Usage: check_tls.sh QUARRIX_CLI PROJECT_ROOT
set -u
cli=$1
root=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=expect_lib.sh
source "$here/expect_lib.sh"

BUILD=$(mktemp -d)
QUARRIX_TEST_PORT=
for candidate in $(seq 3333 3339); do
  if ! (exec 3<>"/dev/tcp/127.0.0.1/$candidate") 2>/dev/null; then
    QUARRIX_TEST_PORT=$candidate
    break
  fi
done
if [ -z "$QUARRIX_TEST_PORT" ]; then
  echo "no free port from 3333 to 3339 for the server"
  exit 1
fi

# An authority, a server certificate it signed for the name localhost (not for the address
# 127.0.0.1), and an authority that signed nothing here.
certs="$BUILD/certs"
mkdir -p "$certs"
make_certificates() {
  openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Quarrix test CA" \
    -keyout "$certs/ca-key.pem" -out "$certs/ca.pem" &&
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Other CA" \
      -keyout "$certs/other-key.pem" -out "$certs/other-ca.pem" &&
    openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
      -keyout "$certs/server-key.pem" -out "$certs/server.csr" &&
    printf 'subjectAltName=DNS:localhost\n' >"$certs/san.cnf" &&
    openssl x509 -req -in "$certs/server.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca-key.pem" \
      -CAcreateserial -days 2 -extfile "$certs/san.cnf" -out "$certs/server.pem"
}
if ! make_certificates >"$certs/openssl.log" 2>&1; then
  cat "$certs/openssl.log"
  exit 1
fi

SANDBOX_SERVER_OPTIONS=(--ssl-ca="$certs/ca.pem" --ssl-cert="$certs/server.pem"
  --ssl-key="$certs/server-key.pem")
# shellcheck source=../../scripts/sandbox.sh
source "$root/scripts/sandbox.sh"
trap 'sandbox_stop >/dev/null; rm -rf "$BUILD"' EXIT
sandbox_start >/dev/null || exit 1

port=$SANDBOX_PORT
user=$SANDBOX_USER
workbook="$here/cli_texts.xlsx"
home="$BUILD/home"
mkdir -p "$home"

# Runs quarrix-cli convert with no terminal, no MYSQL_PWD and HOME at $home; sets out, err
# and status.
run_convert() {
  env -u MYSQL_PWD HOME="$home" "$cli" convert "$workbook" --sheet Totals --overwrite "$@" \
    </dev/null >"$BUILD/out" 2>"$BUILD/err"
  status=$?
  out=$(cat "$BUILD/out")
  err=$(cat "$BUILD/err")
}
option_file() {
  printf '%s\n' "$@" >"$BUILD/options.cnf"
}
printf '%s\n' "$SANDBOX_PASSWORD" >"$BUILD/password"

# ---- TLS settings on the command line.
run_convert --no-defaults --host localhost --port "$port" --user "$user" \
  --password-file "$BUILD/password" --database tls_checked --ssl-verify-server-cert \
  --ssl-ca "$certs/ca.pem"
expect_status "certificate checked against its authority and the host name" 0
expect_contains "summary of a checked TLS connection" "$out" "Connection: encrypted with TLSv1."

run_convert --no-defaults --host 127.0.0.1 --port "$port" --user "$user" \
  --password-file "$BUILD/password" --database tls_other_name --ssl-verify-server-cert \
  --ssl-ca "$certs/ca.pem"
expect_status "certificate for another host name" 3
expect_contains "certificate for another host name" "$err" "SSL"

run_convert --no-defaults --host 127.0.0.1 --port "$port" --user "$user" \
  --password-file "$BUILD/password" --database tls_name_unchecked --ssl-ca "$certs/ca.pem"
expect_status "host name not checked without --ssl-verify-server-cert" 0
expect_contains "host name not checked without --ssl-verify-server-cert" "$out" \
  "Connection: encrypted with TLSv1."

run_convert --no-defaults --host 127.0.0.1 --port "$port" --user "$user" \
  --password-file "$BUILD/password" --database tls_wrong_ca --ssl-verify-server-cert \
  --ssl-ca "$certs/other-ca.pem"
expect_status "certificate of another authority" 3
expect_contains "why the connection was refused" "$err" "cannot connect to 127.0.0.1 on port $port: "
expect_contains "why the connection was refused" "$err" "SSL"

run_convert --no-defaults --host 127.0.0.1 --port "$port" --user "$user" \
  --password-file "$BUILD/password" --database tls_plain
expect_status "no TLS asked for" 0
expect_contains "summary of a connection in the clear" "$out" "Connection: not encrypted"

# ---- Option files: everything from [client], no password from anywhere else; the port is
# not one of the usual ones, so the file's port must be the one used.
option_file "[client]" "host=127.0.0.1" "port=$port" "user=$user" "password=$SANDBOX_PASSWORD"
run_convert --defaults-file "$BUILD/options.cnf" --database opt_client
expect_status "[client] of --defaults-file" 0
expect_contains "[client] of --defaults-file" "$out" "Connection: not encrypted"

# [quarrix-cli] read after [client], TLS settings from the file too.
option_file "[client]" "host=localhost" "port=$port" "user=nobody" "password=wrong" \
  "[mysql]" "user=also-nobody" \
  "[quarrix-cli]" "user=$user" "password=$SANDBOX_PASSWORD" "ssl-ca=$certs/ca.pem" \
  "ssl-verify-server-cert=1"
run_convert --defaults-file "$BUILD/options.cnf" --database opt_group
expect_status "[quarrix-cli] of --defaults-file" 0
expect_contains "TLS settings of the option file" "$out" "Connection: encrypted with TLSv1."
run_convert --defaults-file "$BUILD/options.cnf" --database opt_group_wrong_ca \
  --ssl-ca "$certs/other-ca.pem"
expect_status "--ssl-ca over the option file's" 3

# The command line wins: port, user and password of the file are all wrong.
option_file "[client]" "host=127.0.0.1" "port=1" "user=nobody" "password=wrong"
run_convert --defaults-file "$BUILD/options.cnf" --database opt_overridden --port "$port" \
  --user "$user" --password-file "$BUILD/password"
expect_status "command line over the option file" 0
run_convert --defaults-file "$BUILD/options.cnf" --database opt_file_port --user "$user" \
  --password-file "$BUILD/password"
expect_status "the option file's port, not the usual ports" 3
expect_contains "the option file's port, not the usual ports" "$err" "on port 1:"

run_convert --defaults-file "$BUILD/no-such.cnf" --database opt_missing
expect_status "--defaults-file that does not exist" 2
expect_contains "--defaults-file that does not exist" "$err" "cannot read the option file"

# ---- ~/.my.cnf, and --no-defaults.
printf '%s\n' "[client]" "host=127.0.0.1" "port=$port" "user=$user" \
  "password=$SANDBOX_PASSWORD" >"$home/.my.cnf"
run_convert --database opt_home
expect_status "~/.my.cnf" 0
run_convert --no-defaults --database opt_no_defaults
expect_status "--no-defaults" 2
expect_contains "--no-defaults" "$err" "no --user given"
run_convert --no-defaults --database opt_no_defaults --user "$user" --host 127.0.0.1 \
  --port "$port"
expect_status "--no-defaults: no password from ~/.my.cnf" 2
expect_contains "--no-defaults: no password from ~/.my.cnf" "$err" "no password"

finish
