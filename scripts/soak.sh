#!/usr/bin/env bash
# The money soak: a fresh server with the starter tables (COPIES sets of
# them), bot players at them for MINUTES with random disconnects, and the
# server killed with SIGKILL and restarted at random moments (crash recovery
# pays the tables back) while the bots carry on. At the end, with the server
# stopped, it checks from Accounts.db that every chip is accounted for:
# player balances of both currencies + every house account = what was there
# at the start + the starting balances granted to the new accounts (which the
# master account pays). It reports hands played, hands per second, the
# lines of the error log, the server's resident memory each minute (once a
# process has run two minutes and 1000 hands, no sample may exceed the first
# one after that by more than 5%), and the delay from a bot's betting
# decision to the table's report of it (p99).
#
#   bash scripts/soak.sh [--build DIR] [--bots 24] [--minutes 2] [--copies 1]
#                        [--kills 1] [--think-ms 600] [--disconnect-pct 1]
#                        [--seed N] [--keep]
#
# Exit code 0 when the books balance, the server came back after every kill,
# hands were played and memory held; 1 otherwise. --keep leaves the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build bots=24 minutes=2 copies=1 kills=1 think=600 disconnect=1 seed=$RANDOM$RANDOM keep=no
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --bots) bots=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    --kills) kills=$2; shift 2 ;;
    --think-ms) think=$2; shift 2 ;;
    --disconnect-pct) disconnect=$2; shift 2 ;;
    --seed) seed=$2; shift 2 ;;
    --keep) keep=yes; shift ;;
    *) echo "soak: unknown option $1" >&2; exit 2 ;;
  esac
done
server="$build/src/velloran7"
botsbin="$build/tools/bots"
for f in "$server" "$botsbin"; do
  [ -x "$f" ] || { echo "soak: missing $f (build the velloran7 and bots targets)" >&2; exit 2; }
done

dir=$(mktemp -d /tmp/vl-soak-XXXXXX)
pid="" botspid=""
cleanup() {
  [ -n "$botspid" ] && kill -TERM "$botspid" 2>/dev/null || true
  [ -n "$pid" ] && kill -TERM "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  if [ "$keep" = yes ]; then echo "soak: files kept in $dir"; else rm -rf "$dir"; fi
}
trap cleanup EXIT
trap 'exit 1' TERM INT
free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()'
}
http=$(free_port)
ws=$(free_port)
data="$dir/data"
mkdir -p "$data"
printf 'DataFolder=%s/\nHTTPPort=%s\nWSPort=%s\nLocalIP=127.0.0.1\n' "$data" "$http" "$ws" >"$dir/registry.conf"
start1=1000
start2=500
python3 scripts/new_site.py "$data/System.db" SiteName=Soak AutoStart=Yes AllowNewAccounts=Yes \
  BalanceStarting=$start1 BalanceStarting2=$start2 MaxWSConnections=0 MaxWSConnectionsIP=0 MaxSessions=100000 \
  SameOriginPolicy=No
"$server" --registry "$dir/registry.conf" --seed-tables="$copies" >"$dir/seed.txt"

starts=0
start_server() {
  starts=$((starts + 1))
  "$server" --registry "$dir/registry.conf" >>"$dir/stdout.txt" 2>>"$dir/stderr.txt" &
  pid=$!
  for _ in $(seq 600); do
    [ "$(grep -c "is running" "$dir/stdout.txt" 2>/dev/null)" -ge "$starts" ] && return 0
    kill -0 "$pid" 2>/dev/null || { echo "soak: the server did not start"; cat "$dir/stderr.txt"; exit 1; }
    sleep 0.1
  done
  echo "soak: the server did not start within a minute"
  exit 1
}

# Sum of player balances (both currencies), every house account, the master
# accounts alone, and the number of accounts; read with the server stopped
# or from its committed state.
books() {
  python3 - "$data/Accounts.db" <<'PY'
import sqlite3, sys
from decimal import Decimal
db = sqlite3.connect("file:" + sys.argv[1] + "?mode=ro", uri=True)
d = lambda v: Decimal(v or "0")
players = sum((d(a) + d(b) for a, b in db.execute("SELECT Balance, Balance2 FROM Players")), Decimal(0))
count = db.execute("SELECT count(*) FROM Players").fetchone()[0]
house = {n: d(v) for n, v in db.execute("SELECT Name, Value FROM House")
         if n not in ("LastHandNumber", "LastTournamentNumber")}
master = house.get("MasterAccount", 0) + house.get("MasterAccount2", 0)
print(players, sum(house.values(), Decimal(0)) - master, master, count)
PY
}

# The last hand number the server stored (its hands so far).
handNumber() {
  sqlite3 -readonly -cmd ".timeout 5000" "$data/Accounts.db" \
    "SELECT Value FROM House WHERE Name = 'LastHandNumber'" 2>/dev/null || echo 0
}

start_server
read -r p0 h0 m0 n0 < <(books)
procHands=$(handNumber)
echo "soak: $bots bots, $minutes min, $(tail -1 "$dir/seed.txt"), $kills kill(s), seed $seed, folder $dir"

seconds=$((minutes * 60))
"$botsbin" --port "$ws" --bots "$bots" --copies "$copies" --think-ms "$think" --seed "$seed" \
  --seconds "$seconds" --disconnect-pct "$disconnect" --report-secs 15 >"$dir/bots.txt" 2>&1 &
botspid=$!

# The kill moments: random seconds between a fifth and four fifths of the run.
mapfile -t killAt < <(python3 -c "import random; random.seed($seed); print('\n'.join(str(x) for x in sorted(random.sample(range($seconds // 5, 4 * $seconds // 5), $kills))))")
rss=()
memfail=no
procStart=0
procFirst=""
k=0
for ((t = 1; t <= seconds; t++)); do
  sleep 1
  if [ $k -lt ${#killAt[@]} ] && [ "$t" -ge "${killAt[$k]}" ]; then
    echo "soak: SIGKILL at ${t}s"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    sleep $((RANDOM % 3 + 1))
    start_server
    echo "soak: restarted at ${t}s"
    k=$((k + 1))
    procStart=$t
    procFirst=""
    procHands=$(handNumber)
  fi
  if [ $((t % 60)) -eq 0 ]; then
    kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
    rss+=("${t}s:${kb}kB")
    # A process warms up for two minutes and its first 1000 hands (what the
    # cache of recent hands holds when full); later samples stay within 5% of
    # the first one after that.
    handNow=$(handNumber)
    [ -z "$procHands" ] && procHands=$handNow
    if [ $((t - procStart)) -ge 120 ] && [ $((handNow - procHands)) -ge 1000 ]; then
      if [ -z "$procFirst" ]; then
        procFirst=$kb
      elif [ "$kb" -gt $((procFirst * 105 / 100)) ]; then
        memfail=yes
      fi
    fi
  fi
done
wait "$botspid" || true
botspid=""
kill -TERM "$pid"
wait "$pid" || true
pid=""

read -r p1 h1 m1 n1 < <(books)
granted=$(python3 -c "print(($n1 - $n0) * ($start1 + $start2))")
summary=$(grep '^SUMMARY' "$dir/bots.txt" || true)
value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $summary"; }
errorLines() { cat "$data"/Logs/ErrorLog*.txt "$dir/stderr.txt" 2>/dev/null || true; }
logErrors=$(errorLines | grep -c . || true)
handsDb=$(handNumber)

echo "soak: bots said: $(grep '^done' "$dir/bots.txt" || echo '(no summary)')"
echo "soak: hands played $(value hands) seen by the bots ($(value hands_per_s)/s), $handsDb numbered by the server;" \
     "decisions $(value decisions), bot errors $(value errors), drops $(value drops), reconnects $(value reconnects)"
echo "soak: decision -> table delay p50 $(value p50_ms) ms, p99 $(value p99_ms) ms, max $(value max_ms) ms"
echo "soak: resident memory ${rss[*]:-(run shorter than a minute)}"
echo "soak: lines in the error log and on stderr: $logErrors (a kill leaves the crash recovery's line)"
[ "$logErrors" -gt 0 ] && errorLines | head -10 | sed 's/^/  /'
echo "soak: books at start: players $p0 + house $h0, master $m0, accounts $n0"
echo "soak: books at end:   players $p1 + house $h1, master $m1, accounts $n1; granted $granted"

ok=yes
if ! python3 -c "
from decimal import Decimal as D
import sys
left = D('$p1') + D('$h1'); right = D('$p0') + D('$h0') + D('$granted')
master = D('$m0') - D('$granted') == D('$m1')
sys.exit(0 if left == right and master else 1)"; then
  echo "soak: FAIL: the chips do not add up"
  ok=no
fi
[ "$k" -eq "$kills" ] || { echo "soak: FAIL: only $k of $kills kills happened"; ok=no; }
[ "${#summary}" -gt 0 ] && [ "$(value hands)" -gt 0 ] || { echo "soak: FAIL: no hands were played"; ok=no; }
[ "$memfail" = no ] || { echo "soak: FAIL: resident memory grew more than 5% after the warm-up"; ok=no; }
[ "$ok" = yes ] && echo "soak: PASS" || exit 1
