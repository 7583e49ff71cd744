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

. "$(dirname "$0")/load_server_lib.sh"
load_settings
load_start
# Let the start-up settle so the idle figures see only the held connections.
sleep 2

"$load" --port "$ws" --pid "$pid" "$@"
