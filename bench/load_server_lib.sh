# Shared by the load scripts: a temporary folder with a registry file and
# System.db on free loopback ports, and the server's start and stop.
# Source it after setting `server`; it sets dir, http, ws and pid.

dir=$(mktemp -d /tmp/vl-load-XXXXXX)
pid=""
load_stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid" || true
  fi
  pid=""
}
trap 'load_stop; rm -rf "$dir"' EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
http=$(free_port)
ws=$(free_port)
mkdir -p "$dir/data"
printf 'DataFolder=%s\nHTTPPort=%s\nWSPort=%s\nLocalIP=127.0.0.1\n' "$dir/data/" "$http" "$ws" >"$dir/registry.conf"

# System.db with the game server online at start, no connection limits, and
# the extra "('Name', 'Value')" rows given.
load_settings() {
  sqlite3 "$dir/data/System.db" <<SQL
CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);
INSERT INTO Meta VALUES ('Version', '7.00');
CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);
INSERT INTO Settings VALUES ('AutoStart', 'Yes'), ('SiteName', 'Load Site'),
  ('MaxWSConnections', '0'), ('MaxWSConnectionsIP', '0'), ('MaxSessions', '100000'),
  ('SameOriginPolicy', 'No')${1:+, $1};
SQL
}

load_start() {
  "$server" --registry "$dir/registry.conf" >"$dir/stdout.txt" 2>"$dir/stderr.txt" &
  pid=$!
  for _ in $(seq 600); do
    grep -q "is running" "$dir/stdout.txt" 2>/dev/null && return 0
    kill -0 "$pid" 2>/dev/null || { cat "$dir/stderr.txt" >&2; exit 1; }
    sleep 0.1
  done
  echo "the server did not start" >&2
  exit 1
}
