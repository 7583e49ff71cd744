#!/usr/bin/env bash
# The money soak: a fresh server with the starter tables (COPIES sets of
# them), bot players at them for MINUTES with random disconnects, an
# operator who pauses a table now and then over the admin console and
# resumes it, and the server killed with SIGKILL and restarted at random
# moments (crash recovery pays the tables back) while the bots carry on.
# Balance resets are allowed: a bot whose balance falls below its table's
# minimum buy-in asks for one (the master account pays it) and plays on.
# At the end, with the server stopped, it checks from Accounts.db that every
# chip is accounted for: player balances of both currencies + every house
# account = what was there at the start + the chips granted (what the master
# account paid: the starting balances of the new accounts and the resets).
# It reports hands played, hands per second, pauses and resumes (and how
# soon the console's grid showed them by its live updates), resets, the
# lines of the error log, the server's resident memory each minute, and the
# delay from a bot's betting decision to the table's report of it (p99).
#
# Memory: a process is judged once it has run two minutes and 1000 hands
# (the cache of recent hands is full by then; the in-memory event and error
# lists, bounded by the LogMaxItems setting, are kept at --log-items lines,
# default 2000, so that they too are full by then); the first sample after that
# is its baseline and no later sample of the same process may exceed it by
# more than 5%. The report names the samples judged. A run of 10 minutes or
# more must judge at least one process: use --kill-after to kill early
# enough that the restarted process has a long warm run.
#
#   bash scripts/soak.sh [--build DIR] [--bots 24] [--minutes 2] [--copies 1]
#                        [--kills 1] [--kill-after MIN-MAX] [--pause-every 20]
#                        [--start-balance 1000] [--think-ms 600] [--disconnect-pct 1]
#                        [--log-items 2000] [--seed N] [--keep]
#
# --kill-after MIN-MAX: the kills happen at random seconds from MIN to MAX of
# the run (default: from a fifth to four fifths of it; in a run of 10 minutes
# or more from the first minute to a fifth, for a long warm run after). --pause-every S: a
# table paused about every S seconds (0: none). --start-balance: the
# primary balance of a new account and of a reset (the secondary gets half);
# a small one (a buy-in or two) sends the bots to the resets often.
#
# Exit code 0 when the books balance, the server came back after every kill,
# hands were played, the tables were paused and resumed without a fault and
# memory held; 1 otherwise. --keep leaves the folder.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build bots=24 minutes=2 copies=1 kills=1 killAfter="" pauseEvery=20 start1=1000 logItems=2000 think=600 disconnect=1 seed=$RANDOM$RANDOM keep=no
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$2; shift 2 ;;
    --bots) bots=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --copies) copies=$2; shift 2 ;;
    --kills) kills=$2; shift 2 ;;
    --kill-after) killAfter=$2; shift 2 ;;
    --pause-every) pauseEvery=$2; shift 2 ;;
    --start-balance) start1=$2; shift 2 ;;
    --think-ms) think=$2; shift 2 ;;
    --log-items) logItems=$2; shift 2 ;;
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
seconds=$((minutes * 60))
if [ -z "$killAfter" ] && [ "$minutes" -ge 10 ]; then
  killFrom=60 killTo=$((seconds / 5))
elif [ -z "$killAfter" ]; then
  killFrom=$((seconds / 5)) killTo=$((4 * seconds / 5))
elif [[ "$killAfter" =~ ^([0-9]+)-([0-9]+)$ ]]; then
  killFrom=${BASH_REMATCH[1]} killTo=${BASH_REMATCH[2]}
else
  echo "soak: --kill-after wants MIN-MAX in seconds, e.g. 60-120" >&2; exit 2
fi
if [ "$kills" -gt 0 ] && { [ "$killFrom" -lt 1 ] || [ "$killTo" -ge "$seconds" ] ||
                           [ $((killTo - killFrom + 1)) -lt "$kills" ]; }; then
  echo "soak: the kill window ${killFrom}-${killTo}s must lie inside the ${seconds}s run and hold $kills kill(s)" >&2
  exit 2
fi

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
start2=$((start1 / 2))
python3 scripts/new_site.py "$data/System.db" SiteName=Soak AutoStart=Yes AllowNewAccounts=Yes \
  BalanceStarting=$start1 BalanceStarting2=$start2 AllowBalanceResets=Yes AllowBalanceResets2=Yes \
  BalanceReset=0 BalanceReset2=0 MaxWSConnections=0 MaxWSConnectionsIP=0 MaxSessions=100000 \
  SameOriginPolicy=No LogMaxItems=$logItems
"$server" --registry "$dir/registry.conf" --seed-tables="$copies" >"$dir/seed.txt"
# The operator's password: stored as the administrator's (one line on stdin)
# and handed to the pausing operator in a file of its own.
python3 -c 'import secrets; print(secrets.token_hex(12))' >"$dir/admin.pw"
chmod 600 "$dir/admin.pw"
"$server" --registry "$dir/registry.conf" --set-admin-password <"$dir/admin.pw" >/dev/null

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

# The resident memory of the process running now, sampled each minute and
# judged after its warm-up (two minutes and 1000 hands); memLines gets one
# line per process when it ends.
rss=() memLines=() memJudged=0 memfail=no
proc=0
mem_begin() {
  proc=$((proc + 1)) procStart=$1 procHands=$(handNumber) procBase="" procBaseAt="" procMax=0 procJudged=0 procOver=no
}
mem_sample() {
  local t=$1 kb hands mark
  kb=$(awk '/^VmRSS:/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  kb=${kb:-0}
  hands=$(($(handNumber) - procHands))
  if [ $((t - procStart)) -ge 120 ] && [ "$hands" -ge 1000 ]; then
    if [ -z "$procBase" ]; then
      procBase=$kb procBaseAt=$t mark=baseline
    else
      procJudged=$((procJudged + 1))
      [ "$kb" -gt "$procMax" ] && procMax=$kb
      mark=judged
      if [ "$kb" -gt $((procBase * 105 / 100)) ]; then
        mark="OVER 5%" procOver=yes memfail=yes
      fi
    fi
  else
    mark="warm-up, $hands hands"
  fi
  rss+=("${t}s:${kb}kB(p$proc ${mark})")
}
mem_end() {
  local t=$1 line="soak: memory of process $proc (${procStart}s-${t}s): "
  if [ -z "$procBase" ]; then
    line+="not judged (no sample after its warm-up of 120 s and 1000 hands)"
  elif [ "$procJudged" -eq 0 ]; then
    line+="not judged (its baseline ${procBase} kB at ${procBaseAt}s, no sample after it)"
  else
    line+="$procJudged sample(s) after the baseline of ${procBase} kB at ${procBaseAt}s judged, the highest "
    line+="$procMax kB ($(python3 -c "print(f'{($procMax - $procBase) * 100 / $procBase:+.1f}')")%): "
    [ "$procOver" = yes ] && line+="GREW beyond 5%" || line+="held within 5%"
    memJudged=$((memJudged + procJudged))
  fi
  memLines+=("$line")
}

start_server
read -r p0 h0 m0 n0 < <(books)
echo "soak: $bots bots, $minutes min, $(tail -1 "$dir/seed.txt"), $kills kill(s) between ${killFrom}s and ${killTo}s," \
     "a pause about every ${pauseEvery}s, seed $seed, folder $dir"

pauseArgs=()
[ "$pauseEvery" -gt 0 ] && pauseArgs=(--pause-every "$pauseEvery" --admin-password-file "$dir/admin.pw")
"$botsbin" --port "$ws" --bots "$bots" --copies "$copies" --think-ms "$think" --seed "$seed" \
  --seconds "$seconds" --disconnect-pct "$disconnect" --report-secs 15 "${pauseArgs[@]}" >"$dir/bots.txt" 2>&1 &
botspid=$!

# The kill moments: distinct random seconds in the kill window.
mapfile -t killAt < <(python3 -c "import random; random.seed($seed); print('\n'.join(str(x) for x in sorted(random.sample(range($killFrom, $killTo + 1), $kills))))")
k=0
t0=$SECONDS
t=0
nextSample=60
mem_begin 0
while [ "$t" -lt "$seconds" ]; do
  sleep 1
  t=$((SECONDS - t0))
  if [ $k -lt "$kills" ] && [ "$t" -ge "${killAt[$k]}" ]; then
    echo "soak: SIGKILL at ${t}s"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null || true
    mem_end "$t"
    sleep $((RANDOM % 3 + 1))
    start_server
    t=$((SECONDS - t0))
    echo "soak: restarted at ${t}s"
    k=$((k + 1))
    mem_begin "$t"
  fi
  if [ "$t" -ge "$nextSample" ]; then
    mem_sample "$t"
    while [ "$nextSample" -le "$t" ]; do nextSample=$((nextSample + 60)); done
  fi
done
mem_end "$t"
wait "$botspid" || true
botspid=""
kill -TERM "$pid"
wait "$pid" || true
pid=""

read -r p1 h1 m1 n1 < <(books)
newGrants=$(python3 -c "print(($n1 - $n0) * ($start1 + $start2))")
summary=$(grep '^SUMMARY' "$dir/bots.txt" || true)
value() { sed -n "s/.* $1=\([^ ]*\).*/\1/p" <<<" $summary"; }
errorLines() { cat "$data"/Logs/ErrorLog*.txt "$dir/stderr.txt" 2>/dev/null || true; }
logErrors=$(errorLines | grep -c . || true)
handsDb=$(handNumber)

echo "soak: bots said: $(grep '^done' "$dir/bots.txt" || echo '(no summary)')"
grep '^  error ' "$dir/bots.txt" | sed 's/^/soak: bots:/' || true
echo "soak: hands played $(value hands) seen by the bots ($(value hands_per_s)/s), $handsDb numbered by the server;" \
     "decisions $(value decisions), bot errors $(value errors), drops $(value drops), reconnects $(value reconnects)"
echo "soak: decision -> table delay p50 $(value p50_ms) ms, p99 $(value p99_ms) ms, max $(value max_ms) ms"
echo "soak: table pauses $(value pauses), resumes $(value resumes) (over the admin console); pauses the kill undid" \
     "$(value pauses_lost), tables found paused at a login $(value pauses_found), console faults $(value pause_errors)"
echo "soak: the console's grid showed a pause now or a resume by its live updates after p99 $(value shown_p99_ms) ms," \
     "max $(value shown_max_ms) ms (a resume later than 5 s is a console fault)"
resetChips=$(value reset_chips)
echo "soak: balance resets $(value resets), giving ${resetChips:-0} chips by the bots' count"
echo "soak: resident memory ${rss[*]:-(run shorter than a minute)}"
for line in "${memLines[@]}"; do echo "$line"; done
echo "soak: lines in the error log and on stderr: $logErrors (a kill leaves the crash recovery's line)"
[ "$logErrors" -gt 0 ] && errorLines | head -10 | sed 's/^/  /'
echo "soak: books at start: players $p0 + house $h0, master $m0, accounts $n0"
echo "soak: books at end:   players $p1 + house $h1, master $m1, accounts $n1"

ok=yes
# Every chip the master account paid was granted: the starting balances of
# the new accounts, the rest balance resets. Players + the other house
# accounts grew by exactly that; the resets in the file are never more than
# the bots were told of (and exactly that without a kill: a reset told just
# before a kill may not have reached the file).
if ! python3 -c "
from decimal import Decimal as D
import sys
granted = D('$m0') - D('$m1')
resets = granted - D('$newGrants')
told = D('${resetChips:-0}')
print(f'soak: chips granted {granted} = new accounts $newGrants + balance resets {resets}')
ok = D('$p1') + D('$h1') == D('$p0') + D('$h0') + granted
if resets < 0 or resets > told or ($kills == 0 and resets != told):
    print(f'soak: FAIL: the master account paid {resets} for resets; the bots were told of {told}')
    ok = False
sys.exit(0 if ok else 1)"; then
  echo "soak: FAIL: the chips do not add up"
  ok=no
fi
[ "$k" -eq "$kills" ] || { echo "soak: FAIL: only $k of $kills kills happened"; ok=no; }
[ "${#summary}" -gt 0 ] && [ "$(value hands)" -gt 0 ] || { echo "soak: FAIL: no hands were played"; ok=no; }
if [ "$pauseEvery" -gt 0 ]; then
  [ "${#summary}" -gt 0 ] && [ "$(value pauses)" -gt 0 ] && [ "$(value resumes)" -gt 0 ] ||
    { echo "soak: FAIL: no table was paused and resumed"; ok=no; }
  [ "$(value pause_errors)" = 0 ] || { echo "soak: FAIL: the operator's console saw faults (bots: error lines above)"; ok=no; }
fi
if [ "$memfail" = yes ]; then
  echo "soak: memory verdict: FAIL: resident memory grew more than 5% after the warm-up"
  ok=no
elif [ "$memJudged" -gt 0 ]; then
  echo "soak: memory verdict: held ($memJudged sample(s) judged)"
elif [ "$minutes" -ge 10 ]; then
  echo "soak: memory verdict: FAIL: no process ran two minutes and 1000 hands with a sample after its baseline" \
       "(kill earlier with --kill-after)"
  ok=no
else
  echo "soak: memory verdict: not judged (a run this short has no warm process)"
fi
[ "$ok" = yes ] && echo "soak: PASS" || exit 1
