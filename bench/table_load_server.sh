#!/usr/bin/env bash
# Runs table_load against a fresh velloran7: a temporary registry file and
# data folder, N six-seat no-limit hold'em tables that open with the game
# server, lurkers allowed, no connection limits. Stops the server and
# removes the folder afterwards.
#
#   bash bench/table_load_server.sh [BUILD_DIR] --tables N [table_load options...]
#   bash bench/table_load_server.sh build --tables 500 --think-ms 1000 --seconds 60
set -euo pipefail

build=${1:-build}
shift || true
server="$build/src/velloran7"
load="$build/bench/table_load"
for f in "$server" "$load"; do
  [ -x "$f" ] || { echo "missing $f (build the velloran7 and table_load targets)" >&2; exit 2; }
done
tables=20
args=("$@")
for ((i = 0; i < ${#args[@]}; i++)); do
  [ "${args[$i]}" = "--tables" ] && tables=${args[$((i + 1))]}
done

dir=$(mktemp -d /tmp/vl-tables-XXXXXX)
pid=""
stop() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill -TERM "$pid"
    wait "$pid" || true
  fi
  pid=""
}
trap 'stop; rm -rf "$dir"' EXIT

free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
start() {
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
  ('SameOriginPolicy', 'No'), ('AllowLurkers', 'Yes'), ('AllowDupeIPs', 'Yes'), ('AllowDupePCs', 'Yes'),
  ('BalanceStarting', '100000'), ('MaxWhitelist', '127.0.0.1');
SQL
# The first start makes the files; the tables are added while it is stopped.
start
stop
{
  echo "BEGIN;"
  for i in $(seq "$tables"); do
    echo "INSERT INTO Games VALUES ('Load$i', '{\"GameID\":\"Load$i\",\"Seats\":\"6\",\"SmallBlind\":\"1\",\"BigBlind\":\"2\",\"BuyInMin\":\"40\",\"BuyInMax\":\"200\",\"BuyInDef\":\"100\",\"RakePercent\":\"5\",\"TurnClock\":\"30\",\"AutoStart\":\"Yes\"}');"
  done
  echo "COMMIT;"
} | sqlite3 "$dir/data/RingGames.db"
start
sleep 2
"$load" --port "$ws" --pid "$pid" --prefix Load "$@"
