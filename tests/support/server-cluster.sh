#!/bin/sh
# A private PostgreSQL cluster for the tests' server pass: made in a fresh temporary folder, reachable only through a
# socket in that folder (no TCP port), run as an unprivileged user (the tests may run as root), removed when stopped.
#
#   server-cluster.sh start STATEFILE PIECEWORK_CLI [--durable]
#                                                     writes STATEFILE: the socket folder, the roles, the template;
#                                                     --durable keeps the server's own sync settings (benchmarks),
#                                                     the tests' cluster does not sync to disk
#   server-cluster.sh stop STATEFILE                  stops the cluster and removes its folder
#   server-cluster.sh crash STATEFILE                 stops the server at once, as a power cut would (no shutdown:
#                                                     connections break mid-statement), and starts it again
#
# Roles: pw_admin (bootstrap superuser, used only here), pw_owner (owns the test databases, may create databases),
# pw_clerk (data rights only, granted per database by the tests), pw_locked (a login that needs a password; the
# password is in STATEFILE for the tests that check a refused login). Database pw_template: an empty database made
# ready by `piecework-cli init`, the tests copy it for each fresh database.
set -eu

cmd=${1:?start or stop}
state=${2:?state file}

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bindir" ] || [ ! -x "$bindir/initdb" ]; then
  echo "server-cluster: no PostgreSQL server found (the postgresql package, installed by scripts/install-deps.sh)" >&2
  exit 1
fi

# Root may not run the server: run its tools as an unprivileged account.
as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$server_user" -- "$@"
  else
    "$@"
  fi
}
server_user=nobody
if [ "$(id -u)" -eq 0 ] && id postgres >/dev/null 2>&1; then
  server_user=postgres
fi

stop_cluster() {
  [ -f "$state" ] || return 0
  dir=$(sed -n 's/^host=//p' "$state")
  if [ -n "$dir" ] && [ -d "$dir/data" ]; then
    as_server_user "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  fi
  case "$dir" in /tmp/pw-pg.*) rm -rf "$dir" ;; esac
  rm -f "$state"
}

case "$cmd" in
stop)
  stop_cluster
  exit 0
  ;;
crash)
  dir=$(sed -n 's/^host=//p' "$state")
  as_server_user "$bindir/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
  as_server_user "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null
  exit 0
  ;;
start)
  cli=${3:?piecework-cli}
  durable=${4:-}
  stop_cluster  # a cluster left by an interrupted run
  dir=$(mktemp -d /tmp/pw-pg.XXXXXX)
  chmod 700 "$dir"
  [ "$(id -u)" -eq 0 ] && chown "$server_user" "$dir"
  if ! as_server_user "$bindir/initdb" -D "$dir/data" -U pw_admin -A trust -E UTF8 --locale=C.UTF-8 --no-sync \
    >"$dir/initdb.log" 2>&1; then
    cat "$dir/initdb.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  # The password of pw_locked is made here and never leaves the state file (mode 600).
  secret=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  as_server_user sh -c "cat >> '$dir/data/postgresql.conf'" <<EOF
listen_addresses = ''
unix_socket_directories = '$dir'
port = 5432
max_connections = 200
track_commit_timestamp = on
EOF
  if [ "$durable" != "--durable" ]; then
    as_server_user sh -c "cat >> '$dir/data/postgresql.conf'" <<EOF
fsync = off
synchronous_commit = off
full_page_writes = off
EOF
  fi
  as_server_user sh -c "cat > '$dir/data/pg_hba.conf'" <<EOF
local all pw_locked scram-sha-256
local all all trust
EOF
  if ! as_server_user "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 start >/dev/null; then
    cat "$dir/server.log" >&2
    rm -rf "$dir"
    exit 1
  fi
  umask 077
  printf 'host=%s\nport=5432\nsecret=%s\n' "$dir" "$secret" >"$state"
  psql() { "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -h "$dir" -p 5432 "$@"; }
  psql -U pw_admin -d postgres <<EOF
CREATE ROLE pw_owner LOGIN CREATEDB;
CREATE ROLE pw_clerk LOGIN;
CREATE ROLE pw_locked LOGIN PASSWORD '$secret';
CREATE DATABASE pw_template OWNER pw_owner;
EOF
  if ! "$cli" init "postgresql://pw_owner@/pw_template?host=$dir&port=5432"; then
    echo "server-cluster: piecework-cli init failed on the test cluster" >&2
    stop_cluster
    exit 1
  fi
  psql -U pw_admin -d postgres -c "ALTER DATABASE pw_template WITH IS_TEMPLATE true ALLOW_CONNECTIONS false"
  exit 0
  ;;
*)
  echo "usage: server-cluster.sh start STATEFILE PIECEWORK_CLI [--durable] | stop STATEFILE | crash STATEFILE" >&2
  exit 2
  ;;
esac
