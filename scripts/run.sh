#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the server in
# the foreground with its registry file and data folder in ./run (untracked).
# HTTP on port 8000, WS on 8080. Stop it with Ctrl+C.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target velloran7

RUN_DIR="$(pwd)/run"
REGISTRY="$RUN_DIR/registry.conf"
mkdir -p "$RUN_DIR"
if [ ! -f "$REGISTRY" ]; then
  build/src/velloran7 --registry "$REGISTRY" --set "DataFolder=$RUN_DIR/data/" >/dev/null
  build/src/velloran7 --registry "$REGISTRY" --set HTTPPort=8000 >/dev/null
  build/src/velloran7 --registry "$REGISTRY" --set WSPort=8080 >/dev/null
fi

# A first run gets a site that goes online at start and takes new players,
# and blocks an address for five minutes after 5 wrong passwords (the stored
# default, 0, never blocks); the admin console changes these later. Only a
# data folder without a settings file is touched.
if [ ! -f "$RUN_DIR/data/System.db" ]; then
  mkdir -p "$RUN_DIR/data"
  python3 - "$RUN_DIR/data/System.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
CREATE TABLE Meta (Name TEXT PRIMARY KEY, Value TEXT);
INSERT INTO Meta VALUES ('Version', '7.00');
CREATE TABLE Settings (Property TEXT PRIMARY KEY, Value TEXT);
""")
db.executemany("INSERT INTO Settings VALUES (?, ?)",
               [("SiteName", "Velloran 7"), ("AutoStart", "Yes"), ("AllowNewAccounts", "Yes"),
                ("BalanceStarting", "1000"), ("BadPasswordMax", "5")])
db.commit()
PY
fi

cat <<MSG
Velloran 7 starts with registry $REGISTRY
  data folder:   $RUN_DIR/data/
  player client: http://localhost:8000/
  admin console: http://localhost:8000/admin
Set the administrator password with:
  build/src/velloran7 --registry "$REGISTRY" --set-admin-password
MSG
exec build/src/velloran7 --registry "$REGISTRY" "$@"
