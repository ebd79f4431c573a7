#!/usr/bin/env bash
# Throwaway database servers for development and CI: a PostgreSQL cluster and a private Firebird
# server, both on the loopback address on free ports, with generated passwords.
#
#   scripts/services.sh start    start both (again: a no-op while they run) and write the env file
#   scripts/services.sh env      print the env file's path:  . "$(scripts/services.sh env)"
#   scripts/services.sh status   say whether they run (exit 1 when not)
#   scripts/services.sh stop     stop both and remove the runtime directory
#
# The runtime directory is $KVD_SERVICES_DIR, by default ${TMPDIR:-/tmp}/kvd-services-<uid>. It holds
# the data of both servers, their logs, the password (file "secret") and the env file ("env"), the
# last two readable by their owner only. The env file exports:
#   KVD_TEST_PG_ADMIN_URL  postgresql://kvd@127.0.0.1:PORT/kvd         owner: creates databases, tables
#   KVD_TEST_PG_URL        postgresql://kvd_leitor@127.0.0.1:PORT/kvd  reader: SELECT only
#   KVD_TEST_FB_ADMIN_URL  firebird://KVD@127.0.0.1:PORT/<dir>/fb/data/kvd.fdb   owner (by path)
#   KVD_TEST_FB_URL        firebird://KVDLEITOR@127.0.0.1:PORT/<dir>/fb/data/kvd.fdb   reader
#   KVD_DB_PASSWORD        the one generated password of every user of both servers
#   FIREBIRD, FIREBIRD_LOCK  the private Firebird configuration and lock directories
# A server that does not come up within $KVD_SERVICES_TIMEOUT seconds (default 30) fails the start,
# loudly, and leaves nothing behind.
#
# Runs as root (the servers then run as the system users postgres and firebird) or as any other
# user (the servers run as that user; no sudo needed). Installs nothing: scripts/setup.sh does.
set -euo pipefail
umask 077

readonly START_TIMEOUT=${KVD_SERVICES_TIMEOUT:-30} # seconds a server may take to come up
readonly STOP_TIMEOUT=20

die() {
  echo "services.sh: $*" >&2
  exit 1
}
note() { echo "services.sh: $*"; }

runtime_dir() {
  local dir=${KVD_SERVICES_DIR:-${TMPDIR:-/tmp}/kvd-services-$(id -u)}
  [[ $dir = /* ]] || dir=$PWD/$dir
  printf '%s\n' "${dir%/}"
}
DIR=$(runtime_dir)
readonly DIR
readonly MARKER=$DIR/.kvd-services
readonly ENV_FILE=$DIR/env
readonly SECRET_FILE=$DIR/secret
readonly PG_DIR=$DIR/pg
readonly FB_DIR=$DIR/fb

is_root() { [ "$(id -u)" -eq 0 ]; }

# ---- Locating the installed servers -----------------------------------------------------------

pg_bindir() {
  if [ -n "${KVD_PG_BINDIR:-}" ]; then
    printf '%s\n' "$KVD_PG_BINDIR"
    return
  fi
  local newest=""
  for d in /usr/lib/postgresql/*/bin; do
    [ -x "$d/initdb" ] && newest=$d
  done
  printf '%s\n' "$newest"
}

fb_libdir() {
  for d in /usr/lib/*/firebird/3.0 /usr/lib/firebird/3.0; do
    [ -e "$d/plugins/libEngine12.so" ] && { printf '%s\n' "$d"; return; }
  done
  return 0 # none: the caller says what is missing
}

readonly FB_SERVER=/usr/sbin/firebird
readonly FB_ISQL=/usr/bin/isql-fb
readonly FB_PLUGINS_CONF=/etc/firebird/3.0/plugins.conf

require_installed() {
  local missing=()
  PG_BIN=$(pg_bindir)
  [ -n "$PG_BIN" ] && [ -x "$PG_BIN/initdb" ] && [ -x "$PG_BIN/pg_ctl" ] || missing+=("PostgreSQL server (postgresql-15)")
  [ -n "$PG_BIN" ] && [ -x "$PG_BIN/psql" ] || missing+=("PostgreSQL client (postgresql-client-15)")
  FB_LIB=$(fb_libdir)
  [ -x "$FB_SERVER" ] && [ -n "$FB_LIB" ] && [ -r "$FB_PLUGINS_CONF" ] || missing+=("Firebird server (firebird3.0-server)")
  [ -x "$FB_ISQL" ] || missing+=("Firebird tools (firebird3.0-utils)")
  if [ ${#missing[@]} -gt 0 ]; then
    die "not installed: ${missing[*]}; run scripts/setup.sh first"
  fi
}

# ---- Accounts the servers run as ---------------------------------------------------------------

# Root runs each server as its package's system user; anyone else runs both as themselves.
service_user() {
  if is_root; then
    id -u "$1" >/dev/null 2>&1 || die "the system user $1 is missing; reinstall the server package"
    printf '%s\n' "$1"
  else
    id -un
  fi
}

# Runs a command as the given service user, keeping stdin (passwords travel through it).
as_user() {
  local user=$1
  shift
  if is_root && [ "$user" != root ]; then
    setpriv --reuid="$user" --regid="$user" --init-groups -- "$@"
  else
    "$@"
  fi
}

# ---- Ports -------------------------------------------------------------------------------------

port_in_use() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# A port nobody listens on, away from the servers' usual ports.
free_port() {
  local port tries=0
  while [ $tries -lt 200 ]; do
    port=$((20000 + ($(od -An -N2 -tu2 /dev/urandom) % 40000)))
    tries=$((tries + 1))
    case $port in 5432 | 3050) continue ;; esac
    port_in_use "$port" || { printf '%s\n' "$port"; return; }
  done
  die "no free port found on 127.0.0.1"
}

wait_for_port() { # PORT SECONDS PID
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt "$deadline" ]; do
    port_in_use "$1" && return 0
    kill -0 "$3" 2>/dev/null || return 1
    sleep 0.2
  done
  return 1
}

# ---- The password --------------------------------------------------------------------------------

# Letters and digits only: it goes into SQL literals and shell assignments unquoted by anything
# else. Never echoed; it reaches the servers through stdin.
new_password() {
  local pw=""
  while [ ${#pw} -lt 32 ]; do
    pw+=$(head -c 64 /dev/urandom | tr -dc 'A-Za-z0-9')
  done
  printf '%s' "${pw:0:32}"
}

mask() { # TEXT: the text with the password hidden, for error output
  local text=$1
  [ -n "${PASSWORD:-}" ] && text=${text//"$PASSWORD"/********}
  printf '%s\n' "$text"
}

# ---- PostgreSQL ----------------------------------------------------------------------------------

pg_start() {
  local user port out
  user=$(service_user postgres)
  mkdir -p "$PG_DIR"
  is_root && chown "$user:" "$PG_DIR"
  chmod 700 "$PG_DIR"
  # initdb reads the superuser's password from a file; this one lives only as long as initdb.
  local pwfile=$PG_DIR/initdb.pw
  printf '%s\n' "$PASSWORD" >"$pwfile"
  is_root && chown "$user:" "$pwfile"
  if ! out=$(as_user "$user" "$PG_BIN/initdb" -D "$PG_DIR/data" -U postgres --pwfile="$pwfile" \
    -A scram-sha-256 -E UTF8 --locale=C.UTF-8 2>&1); then
    rm -f "$pwfile"
    die "initdb failed:"$'\n'"$(mask "$out")"
  fi
  rm -f "$pwfile"
  for _ in 1 2 3; do
    port=$(free_port)
    if as_user "$user" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -l "$PG_DIR/log" -w -t "$START_TIMEOUT" \
      -o "-c listen_addresses=127.0.0.1 -p $port -k $PG_DIR -c unix_socket_permissions=0700" \
      start >/dev/null 2>&1; then
      echo "$port" >"$PG_DIR/port"
      break
    fi
    # A port taken meanwhile shows in the log; anything else is final.
    grep -q "could not bind\|Address already in use" "$PG_DIR/log" 2>/dev/null || break
  done
  if [ ! -s "$PG_DIR/port" ]; then
    echo "--- $PG_DIR/log" >&2
    tail -n 20 "$PG_DIR/log" >&2 2>/dev/null || true
    die "PostgreSQL did not come up within ${START_TIMEOUT} s"
  fi
  PG_PORT=$port

  # The owner creates databases and tables and may end other users' sessions (tests of a lost
  # session); the reader only reads, also in databases created later from template1. Statements
  # are never logged here: the session's own errors would print the passwords into the log.
  if ! out=$(PGPASSWORD=$PASSWORD PGCONNECT_TIMEOUT=10 KVD_SERVICES_PW=$PASSWORD \
    timeout "$START_TIMEOUT" "$PG_BIN/psql" -X -q -v ON_ERROR_STOP=1 -h 127.0.0.1 -p "$PG_PORT" -U postgres -d postgres 2>&1 <<'SQL'
SET log_min_error_statement = panic;
SET log_statement = 'none';
\getenv pw KVD_SERVICES_PW
CREATE ROLE kvd LOGIN CREATEDB PASSWORD :'pw';
GRANT pg_signal_backend TO kvd;
CREATE ROLE kvd_leitor LOGIN PASSWORD :'pw';
ALTER ROLE kvd_leitor SET default_transaction_read_only = on;
CREATE DATABASE kvd OWNER kvd;
\connect template1
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kvd_leitor;
ALTER DEFAULT PRIVILEGES FOR ROLE kvd IN SCHEMA public GRANT SELECT ON TABLES TO kvd_leitor;
\connect kvd
REVOKE CREATE ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO kvd_leitor;
GRANT CONNECT ON DATABASE kvd TO kvd_leitor;
ALTER DEFAULT PRIVILEGES FOR ROLE kvd IN SCHEMA public GRANT SELECT ON TABLES TO kvd_leitor;
SQL
  ); then
    die "setting up the PostgreSQL roles failed:"$'\n'"$(mask "$out")"
  fi
}

pg_running() {
  [ -d "$PG_DIR/data" ] || return 1
  as_user "$(service_user postgres)" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" status >/dev/null 2>&1
}

pg_stop() {
  [ -d "$PG_DIR/data" ] || return 0
  pg_running || return 0
  as_user "$(service_user postgres)" "$PG_BIN/pg_ctl" -D "$PG_DIR/data" -m fast -w -t "$STOP_TIMEOUT" \
    stop >/dev/null 2>&1 || die "PostgreSQL did not stop within ${STOP_TIMEOUT} s (data in $PG_DIR)"
}

# ---- Firebird ------------------------------------------------------------------------------------

# The environment of the private server and of the tools that talk to it.
readonly FB_ENV=("FIREBIRD=$FB_DIR/root" "FIREBIRD_LOCK=$FB_DIR/lock")

fb_configure() { # PORT
  local root=$FB_DIR/root
  for item in intl lib plugins UDF firebird.msg; do
    ln -sfn "$FB_LIB/$item" "$root/$item"
  done
  cp "$FB_PLUGINS_CONF" "$root/plugins.conf"
  # The database is its own security database: this server's users live only in it.
  cat >"$root/firebird.conf" <<EOF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $1
ServerMode = Super
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
SecurityDatabase = $FB_DIR/data/kvd.fdb
DatabaseAccess = Restrict $FB_DIR/data
ExternalFileAccess = None
UdfAccess = None
EOF
  cat >"$root/databases.conf" <<EOF
kvd = $FB_DIR/data/kvd.fdb
{
    SecurityDatabase = kvd
}
EOF
  chmod 644 "$root/firebird.conf" "$root/databases.conf" "$root/plugins.conf"
}

fb_start() {
  local user port out pid=""
  user=$(service_user firebird)
  mkdir -p "$FB_DIR/root" "$FB_DIR/lock" "$FB_DIR/data"
  is_root && chown "$user:" "$FB_DIR" "$FB_DIR/root" "$FB_DIR/lock" "$FB_DIR/data"
  chmod 755 "$FB_DIR" "$FB_DIR/root"
  chmod 700 "$FB_DIR/data"
  chmod 770 "$FB_DIR/lock"

  port=$(free_port)
  fb_configure "$port"
  # Embedded, before the server runs: the database, then its two users. Firebird 3 lets no user
  # but the database's owner create metadata unless granted: the owner gets CREATE TABLE (and owns
  # what it creates), the reader gets nothing here and SELECT on each table from the generator.
  if ! out=$(as_user "$user" env "${FB_ENV[@]}" timeout "$START_TIMEOUT" "$FB_ISQL" -q -bail 2>&1 <<SQL
CREATE DATABASE '$FB_DIR/data/kvd.fdb' USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;
CREATE USER KVD PASSWORD '$PASSWORD' USING PLUGIN Srp;
CREATE USER KVDLEITOR PASSWORD '$PASSWORD' USING PLUGIN Srp;
GRANT CREATE TABLE TO USER KVD;
COMMIT;
SQL
  ) || [ -n "$out" ]; then
    die "creating the Firebird database failed:"$'\n'"$(mask "$out")"
  fi

  # A simple command, not a function, so that $! is the server itself (each step execs the next).
  local server=(env "${FB_ENV[@]}" setsid "$FB_SERVER")
  if is_root; then
    server=(setpriv --reuid="$user" --regid="$user" --init-groups -- "${server[@]}")
  fi
  "${server[@]}" </dev/null >"$FB_DIR/log" 2>&1 &
  pid=$!
  echo "$pid" >"$FB_DIR/pid"
  if ! wait_for_port "$port" "$START_TIMEOUT" "$pid"; then
    echo "--- $FB_DIR/log" >&2
    tail -n 20 "$FB_DIR/log" "$FB_DIR/root/firebird.log" >&2 2>/dev/null || true
    die "Firebird did not come up on 127.0.0.1:$port within ${START_TIMEOUT} s"
  fi
  FB_PORT=$port
  echo "$port" >"$FB_DIR/port"

  # The owner logs in over the network, as the tests and the generator will.
  if ! out=$(env "${FB_ENV[@]}" timeout "$START_TIMEOUT" "$FB_ISQL" -q 2>&1 <<SQL
CONNECT '127.0.0.1/$FB_PORT:kvd' USER 'KVD' PASSWORD '$PASSWORD';
SELECT 'ok' FROM RDB\$DATABASE;
SQL
  ) || [[ $out != *ok* ]]; then
    die "Firebird does not accept its owner user:"$'\n'"$(mask "$out")"
  fi
}

# The servers of this runtime directory: the recorded one, and any other whose configuration
# directory is this one (left by a start that was interrupted).
fb_pids() {
  local pid
  for proc in /proc/[0-9]*; do
    pid=${proc#/proc/}
    [ "$(readlink "$proc/exe" 2>/dev/null)" = "$FB_SERVER" ] || continue
    tr '\0' '\n' <"$proc/environ" 2>/dev/null | grep -qxF "FIREBIRD=$FB_DIR/root" || continue
    printf '%s\n' "$pid"
  done
}

fb_pid() { # the recorded pid, if that process still is this directory's server
  local pid
  [ -s "$FB_DIR/pid" ] || return 1
  pid=$(cat "$FB_DIR/pid")
  fb_pids | grep -qxF "$pid" || return 1
  printf '%s\n' "$pid"
}

fb_running() {
  fb_pid >/dev/null && [ -s "$FB_DIR/port" ] && port_in_use "$(cat "$FB_DIR/port")"
}

fb_stop() {
  local pids deadline
  pids=$(fb_pids)
  [ -n "$pids" ] || return 0
  # shellcheck disable=SC2086 # one pid a word
  kill -TERM $pids 2>/dev/null || true
  deadline=$((SECONDS + STOP_TIMEOUT))
  while [ -n "$(fb_pids)" ] && [ $SECONDS -lt $deadline ]; do
    sleep 0.2
  done
  pids=$(fb_pids)
  if [ -n "$pids" ]; then
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
    note "Firebird did not stop within ${STOP_TIMEOUT} s; killed"
  fi
}

# ---- The runtime directory -----------------------------------------------------------------------

check_dir_owner() {
  [ -e "$DIR" ] || return 0
  if [ -L "$DIR" ] || [ ! -d "$DIR" ] || [ ! -O "$DIR" ]; then
    die "$DIR exists but is not a directory of $(id -un); set KVD_SERVICES_DIR elsewhere"
  fi
  [ -e "$MARKER" ] || [ -z "$(ls -A "$DIR")" ] ||
    die "$DIR exists and was not made by this script; set KVD_SERVICES_DIR elsewhere"
}

write_env() {
  local fb_db=$FB_DIR/data/kvd.fdb
  local tmp=$ENV_FILE.tmp
  {
    echo "# Written by scripts/services.sh start; source it. Holds the password: keep it private."
    echo "export KVD_TEST_PG_ADMIN_URL=postgresql://kvd@127.0.0.1:$PG_PORT/kvd"
    echo "export KVD_TEST_PG_URL=postgresql://kvd_leitor@127.0.0.1:$PG_PORT/kvd"
    echo "export KVD_TEST_FB_ADMIN_URL=firebird://KVD@127.0.0.1:$FB_PORT/$fb_db"
    echo "export KVD_TEST_FB_URL=firebird://KVDLEITOR@127.0.0.1:$FB_PORT/$fb_db"
    echo "export KVD_DB_PASSWORD=$PASSWORD"
    echo "export FIREBIRD=$FB_DIR/root"
    echo "export FIREBIRD_LOCK=$FB_DIR/lock"
  } >"$tmp"
  chmod 600 "$tmp"
  mv "$tmp" "$ENV_FILE"
}

both_running() {
  [ -s "$ENV_FILE" ] && pg_running && fb_running
}

do_stop() {
  [ -d "$DIR" ] || return 0
  check_dir_owner
  pg_stop
  fb_stop
  rm -rf "$DIR"
}

# A start that fails leaves nothing running and no directory behind.
start_failed() {
  local rc=$?
  [ $rc -eq 0 ] && return
  echo "services.sh: start failed; cleaning up" >&2
  do_stop || true
}

cmd_start() {
  require_installed
  check_dir_owner
  if both_running; then
    note "already running (env: $ENV_FILE)"
    return
  fi
  # Leftovers of a server that died or a start that failed: start over.
  do_stop
  mkdir -p "$DIR"
  chmod 711 "$DIR"
  : >"$MARKER"
  trap start_failed EXIT
  PASSWORD=$(new_password)
  printf '%s\n' "$PASSWORD" >"$SECRET_FILE"
  chmod 600 "$SECRET_FILE"
  pg_start
  fb_start
  write_env
  trap - EXIT
  note "PostgreSQL on 127.0.0.1:$PG_PORT (owner kvd, reader kvd_leitor, database kvd)"
  note "Firebird on 127.0.0.1:$FB_PORT (owner KVD, reader KVDLEITOR, database kvd)"
  note "env: $ENV_FILE"
}

cmd_status() {
  require_installed
  if both_running; then
    note "running: PostgreSQL on port $(cat "$PG_DIR/port"), Firebird on port $(cat "$FB_DIR/port")"
    return 0
  fi
  note "not running"
  return 1
}

cmd_env() {
  require_installed
  both_running || die "the services are not running; start them with: scripts/services.sh start"
  printf '%s\n' "$ENV_FILE"
}

cmd_stop() {
  require_installed
  if [ ! -d "$DIR" ]; then
    note "not running"
    return
  fi
  do_stop
  note "stopped; $DIR removed"
}

case "${1:-}" in
start) cmd_start ;;
stop) cmd_stop ;;
env) cmd_env ;;
status) cmd_status ;;
*)
  echo "usage: $0 start|stop|env|status" >&2
  exit 2
  ;;
esac
