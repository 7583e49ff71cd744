#!/usr/bin/env bash
# Runs ws_load against a fresh velloran7: a temporary registry file and data
# folder, the game server online on free loopback ports, no connection
# limits. Stops the server and removes the folder afterwards.
#
#   bash bench/ws_load_server.sh [BUILD_DIR] [ws_load options...]
#   bash bench/ws_load_server.sh build --connections 10000 --hold 30
set -euo pipefail

build=${1:-build}
shift || true
server="$build/src/velloran7"
load="$build/bench/ws_load"
for f in "$server" "$load"; do
  [ -x "$f" ] || { echo "missing $f (build the velloran7 and ws_load targets)" >&2; exit 2; }
done

# Both programs lift their own soft open-file limit to the hard one; the
# hard limit (ulimit -Hn) must exceed the connections asked for.

dir=$(mktemp -d /tmp/vl-load-XXXXXX)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid" || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
http=$(free_port)
ws=$(free_port)
mkdir -p "$dir/data"
printf 'DataFolder=%s\nHTTPPort=%s\nWSPort=%s\nLocalIP=127.0.0.1\n' "$dir/data/" "$http" "$ws" >"$dir/registry.conf"
sqlite3 "$dir/data/System.db" <<'SQL'
CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);
INSERT INTO Meta VALUES ('Version', '7.00');
CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);
INSERT INTO Settings VALUES ('AutoStart', 'Yes'), ('SiteName', 'Load Site'),
  ('MaxWSConnections', '0'), ('MaxWSConnectionsIP', '0'), ('MaxSessions', '100000'),
  ('SameOriginPolicy', 'No');
SQL

"$server" --registry "$dir/registry.conf" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
pid=$!
for _ in $(seq 300); do
  grep -q "is running" "$dir/stdout.txt" 2>/dev/null && break
  kill -0 "$pid" 2>/dev/null || { cat "$dir/stderr.txt" >&2; exit 1; }
  sleep 0.1
done
grep -q "is running" "$dir/stdout.txt" || { echo "the server did not start" >&2; exit 1; }
# Let the start-up settle so the idle figures see only the held connections.
sleep 2

"$load" --port "$ws" --pid "$pid" "$@"
