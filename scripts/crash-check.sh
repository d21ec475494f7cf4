#!/usr/bin/env bash
# Crash safety, as a habit: kills the client's synchronisation with SIGKILL at random moments
# during a "FullUpdate", and its quotation saves at random moments, then checks both databases
# with PRAGMA integrity_check and starts it again. Passes when every database is intact after
# every kill, every save that had returned is in the store, and the update completes after the
# last restart.
#   bash scripts/crash-check.sh [ITEMS] [KILLS]      (defaults: 100000 items, 20 kills each)
set -euo pipefail
cd "$(dirname "$0")/.."
items=${1:-100000}
kills=${2:-20}
root=$PWD
probe=$root/build/tests/crash_probe
service=$root/build/tools/demo-service/quiltra-demo-service
[ -x "$probe" ] && [ -x "$service" ] || { echo "Build first: bash scripts/build.sh"; exit 2; }
work=$(mktemp -d)
port=$((20000 + RANDOM % 20000))
token=CRASH-CHECK-TOKEN-0123456789
url=http://127.0.0.1:$port/
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
export XDG_CONFIG_HOME=$work/config # the token's key stays in here

echo "Starting the demo service with $items items..."
"$service" --port "$port" --items "$items" --lists 5 --clients 1000 --quotations 1000 \
  --token "$token" --state "$work/service.db" >service.log 2>&1 &
service_pid=$!
for _ in $(seq 600); do grep -q Escuchando service.log && break; sleep 0.5; done
grep -q Escuchando service.log || { cat service.log; exit 1; }

intact() {
  for db in "$1"/quiltra-data/db.db "$1"/quiltra-data/dbn.db; do
    result=$(sqlite3 "$db" "PRAGMA integrity_check;")
    [ "$result" = ok ] || { echo "DAMAGED $db: $result"; return 1; }
  done
}
count() { sqlite3 "$1/quiltra-data/$2" "$3"; }
random_ms() { echo $(($1 + RANDOM % ($2 - $1))); }

# Kills a probe after the given milliseconds; gives how long it had run.
run_and_kill() { # dir mode ms
  (cd "$1" && exec "$probe" "$2" "$url" "$token" >>probe.out 2>>probe.err) &
  local pid=$!
  sleep "$(printf '%d.%03d' $(($3 / 1000)) $(($3 % 1000)))"
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

echo "== $kills kills during a FullUpdate of $items items"
mkdir sync
start=$(date +%s)
for k in $(seq "$kills"); do
  # Each run is told to download everything again, and killed somewhere in the middle.
  curl -s -o /dev/null "${url}admin/notify?notificacion=FullUpdate&datalong=0"
  ms=$(random_ms 300 6000)
  run_and_kill sync sync "$ms"
  intact sync
  printf '  kill %2d after %4d ms: intact; %d updates pending, %d items, %d prices stored\n' \
    "$k" "$ms" "$(count sync dbn.db "SELECT count(*) FROM entrada WHERE notificacion='FullUpdate'")" \
    "$(count sync db.db 'SELECT count(*) FROM items')" \
    "$(count sync db.db 'SELECT count(*) FROM tarifas')"
done
echo "  restarting until the update completes..."
(cd sync && exec "$probe" sync "$url" "$token" >>probe.out 2>>probe.err) &
pid=$!
done_after=
for second in $(seq 300); do
  sleep 1
  stored=$(count sync db.db 'SELECT count(*) FROM items' 2>/dev/null || echo 0)
  pending=$(count sync dbn.db "SELECT count(*) FROM entrada WHERE notificacion='FullUpdate'" \
    2>/dev/null || echo 1)
  if [ "$stored" = "$items" ] && [ "$pending" = 0 ]; then done_after=$second; break; fi
done
kill -KILL "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
intact sync
[ -n "$done_after" ] || { echo "The update did not complete after the restart"; exit 1; }
echo "  completed ${done_after} s after the last restart; $(( $(date +%s) - start )) s in all"

echo "== $kills kills during quotation saves"
# The service announced its update once: the saves start from the synchronised store.
mkdir -p save/quiltra-data
cp sync/quiltra-data/db.db sync/quiltra-data/dbn.db save/quiltra-data/
saved_total=0
for k in $(seq "$kills"); do
  : >save/probe.out
  ms=$(random_ms 500 4000)
  run_and_kill save save "$ms"
  intact save
  saved=$(grep -c '^guardada' save/probe.out || true)
  saved_total=$((saved_total + saved))
  if [ "$saved" -gt 0 ]; then
    values=$(sed -n 's/^guardada \(-\?[0-9]*\)$/(\1)/p' save/probe.out | paste -sd,)
    lost=$(count save db.db "CREATE TEMP TABLE returned(id); INSERT INTO returned VALUES $values;
      SELECT count(*) FROM returned WHERE id NOT IN
        (SELECT id FROM cotizaciones UNION SELECT id FROM cotizacioneslocales);")
    [ "$lost" = 0 ] || { echo "LOST $lost of the $saved saves that had returned"; exit 1; }
  fi
  printf '  kill %2d after %4d ms: intact; %3d saves returned, all present\n' "$k" "$ms" "$saved"
done
echo "  $saved_total saves returned before the kills; every one is in the store"
echo "Crash check passed."
