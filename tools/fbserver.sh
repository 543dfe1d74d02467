#!/usr/bin/env bash
# A private Firebird 3 server for the tests and benchmarks that go over TCP.
#
#   fbserver.sh start DIR   configuration, security database and lock folder
#                           of its own in DIR, a SYSDBA password made for this
#                           run, a free port on 127.0.0.1 only; writes
#                           DIR/server.env (PORT=, PASSWORD=) once it answers
#   fbserver.sh stop DIR    stops that server and removes DIR
#
# It is never a system service: it runs as a child of nobody, for at most an
# hour, and knows nothing of the system server's settings or users.
set -euo pipefail
umask 077   # the password file and the server's files are for this user alone

CMD="${1:-}"
DIR="${2:-}"
[ -n "$CMD" ] && [ -n "$DIR" ] || { echo "usage: $0 start|stop DIR" >&2; exit 2; }

FB_ROOT=/usr/lib/x86_64-linux-gnu/firebird/3.0
[ -d "$FB_ROOT" ] || FB_ROOT="$(dirname "$(readlink -f /usr/lib/*/firebird/3.0/firebird.msg 2>/dev/null | head -n1)")"
SERVER=/usr/sbin/firebird
ISQL="$(command -v isql-fb || command -v isql || true)"

stop_server() {
  local pidfile="$DIR/server.pid"
  [ -f "$pidfile" ] || return 0
  local pid
  pid="$(cat "$pidfile")"
  # The pid is that of `timeout`, which passes a TERM on to the server but
  # not a KILL: a server slow to stop (a busy machine) is killed by its own
  # pid, not left behind without its parent.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    local server
    server="$(cat /proc/"$pid"/task/*/children 2>/dev/null || true)"
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL "$pid" $server 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

port_answers() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

free_port() {
  local p
  for _ in $(seq 1 200); do
    p=$((20000 + RANDOM % 30000))
    port_answers "$p" || { echo "$p"; return 0; }
  done
  return 1
}

case "$CMD" in
stop)
  stop_server
  rm -rf "$DIR"
  ;;
start)
  [ -x "$SERVER" ] || { echo "firebird server not installed ($SERVER)" >&2; exit 1; }
  [ -n "$ISQL" ] || { echo "isql not installed" >&2; exit 1; }
  # A server left over from an interrupted run goes first.
  stop_server
  rm -rf "$DIR"
  mkdir -p "$DIR/lock" "$DIR/tmp"
  DIR="$(cd "$DIR" && pwd)"

  PORT="$(free_port)"
  PASSWORD="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n' | head -c 20)"

  cp "$FB_ROOT/plugins.conf" "$DIR/plugins.conf"
  ln -s "$FB_ROOT/firebird.msg" "$DIR/firebird.msg"
  ln -s "$FB_ROOT/intl" "$DIR/intl"
  cat > "$DIR/firebird.conf" <<EOF
RemoteBindAddress = 127.0.0.1
RemoteServicePort = $PORT
RemoteAuxPort = 0
ServerMode = Super
SecurityDatabase = $DIR/security3.fdb
AuthServer = Srp
AuthClient = Srp
UserManager = Srp
WireCrypt = Enabled
UdfAccess = None
ConnectionTimeout = 10
EOF
  cat > "$DIR/databases.conf" <<EOF
security.db = $DIR/security3.fdb
{
	RemoteAccess = false
}
EOF
  export FIREBIRD="$DIR" FIREBIRD_LOCK="$DIR/lock" FIREBIRD_TMP="$DIR/tmp"

  # The security database of this server alone, with its SYSDBA.
  "$ISQL" -q -user SYSDBA > "$DIR/isql.log" 2>&1 <<EOF
CREATE DATABASE '$DIR/security3.fdb';
CREATE USER SYSDBA PASSWORD '$PASSWORD' USING PLUGIN Srp;
COMMIT;
EXIT;
EOF

  # Another server started at the same moment (a second work tree's tests,
  # a benchmark) may take the port chosen above before this one binds it:
  # a server that ends at once is started again on another port.
  for attempt in 1 2 3; do
    if [ "$attempt" -gt 1 ]; then
      PORT="$(free_port)"
      sed -i "s/^RemoteServicePort = .*/RemoteServicePort = $PORT/" "$DIR/firebird.conf"
    fi
    setsid timeout 3600 "$SERVER" < /dev/null > "$DIR/server.log" 2>&1 &
    echo $! > "$DIR/server.pid"
    # A busy machine starts it slowly: the wait is bounded by time.
    deadline=$((SECONDS + 60))
    while [ "$SECONDS" -lt "$deadline" ]; do
      if port_answers "$PORT" && kill -0 "$(cat "$DIR/server.pid")" 2>/dev/null; then
        printf 'PORT=%s\nPASSWORD=%s\n' "$PORT" "$PASSWORD" > "$DIR/server.env"
        echo "Firebird server on 127.0.0.1/$PORT (pid $(cat "$DIR/server.pid"))"
        exit 0
      fi
      kill -0 "$(cat "$DIR/server.pid")" 2>/dev/null || break
      sleep 0.1
    done
    [ "$SECONDS" -lt "$deadline" ] || break
    cat "$DIR/server.log" >&2 || true
    stop_server
  done
  echo "the Firebird server did not start" >&2
  cat "$DIR/isql.log" "$DIR/server.log" >&2 || true
  stop_server
  exit 1
  ;;
*)
  echo "usage: $0 start|stop DIR" >&2
  exit 2
  ;;
esac
