#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the server in
# the foreground with its registry file and data folder in ./run (untracked).
# HTTP on port 8000, WS on 8080. Stop it with Ctrl+C.
#
#   bash scripts/run.sh [--demo] [start arguments...]
#
# --demo also starts bot players at the starter tables, one seat left free at
# each for whoever opens the player client; Ctrl+C stops them too.
set -euo pipefail
cd "$(dirname "$0")/.."

demo=no
if [ "${1:-}" = "--demo" ]; then
  demo=yes
  shift
fi

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target velloran7 bots

RUN_DIR="$(pwd)/run"
REGISTRY="$RUN_DIR/registry.conf"
mkdir -p "$RUN_DIR"
if [ ! -f "$REGISTRY" ]; then
  build/src/velloran7 --registry "$REGISTRY" --set "DataFolder=$RUN_DIR/data/" >/dev/null
  build/src/velloran7 --registry "$REGISTRY" --set HTTPPort=8000 >/dev/null
  build/src/velloran7 --registry "$REGISTRY" --set WSPort=8080 >/dev/null
fi

# A first run gets a site that goes online at start and takes new players,
# blocks an address for five minutes after 5 wrong passwords (the stored
# default, 0, never blocks), suspends for two minutes the chat of a player
# who sends more than 8 lines in 10 seconds (the stored defaults, 0, relay
# every line), and five starter ring games that open with the game server;
# the admin console changes these later. Only a data folder without a
# settings file is touched.
if [ ! -f "$RUN_DIR/data/System.db" ]; then
  mkdir -p "$RUN_DIR/data"
  python3 scripts/new_site.py "$RUN_DIR/data/System.db" SiteName="Velloran 7" AutoStart=Yes AllowNewAccounts=Yes \
    BalanceStarting=1000 BadPasswordMax=5 ChatFloodMax=8 ChatFloodPeriod=10 ChatFloodPenalty=2
  build/src/velloran7 --registry "$REGISTRY" --seed-tables
fi

cat <<MSG
Velloran 7 starts with registry $REGISTRY
  data folder:   $RUN_DIR/data/
  player client: http://localhost:8000/
  admin console: http://localhost:8000/admin
Set the administrator password with:
  build/src/velloran7 --registry "$REGISTRY" --set-admin-password
MSG
if [ "$demo" = yes ]; then
  # The bots keep trying until the server listens, and stop with it on Ctrl+C
  # (the same process group); their lines go to run/bots.log.
  WS_PORT=$(sed -n 's/^WSPort=//p' "$REGISTRY" | tail -1)
  build/tools/bots --port "${WS_PORT:-8080}" --bots 32 --free 1 --think-ms 1000 --report-secs 30 \
    >"$RUN_DIR/bots.log" 2>&1 &
  echo "Bots play at the starter tables (progress in $RUN_DIR/bots.log); one seat is free at each."
fi
exec build/src/velloran7 --registry "$REGISTRY" "$@"
