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

. "$(dirname "$0")/load_server_lib.sh"
load_settings "('AllowLurkers', 'Yes'), ('AllowDupeIPs', 'Yes'), ('AllowDupePCs', 'Yes'), ('BalanceStarting', '100000'), ('MaxWhitelist', '127.0.0.1')"
# The first start makes the files; the tables are added while it is stopped.
load_start
load_stop
{
  echo "BEGIN;"
  for i in $(seq "$tables"); do
    echo "INSERT INTO Games VALUES ('Load$i', '{\"GameID\":\"Load$i\",\"Seats\":\"6\",\"SmallBlind\":\"1\",\"BigBlind\":\"2\",\"BuyInMin\":\"40\",\"BuyInMax\":\"200\",\"BuyInDef\":\"100\",\"RakePercent\":\"5\",\"TurnClock\":\"30\",\"AutoStart\":\"Yes\"}');"
  done
  echo "COMMIT;"
} | sqlite3 "$dir/data/RingGames.db"
load_start
sleep 2
"$load" --port "$ws" --pid "$pid" --prefix Load "$@"
