#!/usr/bin/env bash
# Installs, builds the program and the demo service (not the tests: scripts/test.sh builds
# those), starts the demo service on 127.0.0.1 with a demo catalogue and runs the client
# against it. The client's working directory is ./demo-data.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
port=${DEMO_PORT:-8765}
items=${DEMO_ITEMS:-5000}

bash scripts/install-deps.sh
# Configured as scripts/build.sh does, so that the test command goes on from what is built
# here; only the program and the demo service are built now.
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILTRA_WERROR=ON >/dev/null
cmake --build build -j "$(nproc)" --target quiltra-tpv quiltra-demo-service

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No hay pantalla (DISPLAY vacío). Para usar una pantalla virtual:"
  echo "  xvfb-run -a -s '-screen 0 1280x800x24' bash scripts/run-demo.sh"
  exit 1
fi

mkdir -p demo-data/quiltra-data
token=$(head -c 48 /dev/urandom | base64 -w0 | tr -d '\n')
"$root/build/tools/demo-service/quiltra-demo-service" --port "$port" \
  --state "$root/demo-data/demo-service.db" --items "$items" --lists 5 --clients 500 \
  --quotations 200 --token "$token" >"$root/demo-data/demo-service.log" 2>&1 &
service=$!
trap 'kill $service 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do
  grep -q "Escuchando" "$root/demo-data/demo-service.log" 2>/dev/null && break
  if ! kill -0 "$service" 2>/dev/null; then
    cat "$root/demo-data/demo-service.log"
    exit 1
  fi
  sleep 0.2
done

cat > demo-data/quiltra-data/ajustes.conf <<CONF
# Written by scripts/run-demo.sh: the client talks to the local demo service.
serviceBaseUrl=http://127.0.0.1:$port/
CONF

echo
echo "Servicio de demostración en http://127.0.0.1:$port/ con $items items."
echo "Pegue este token en el diálogo del programa:"
echo
echo "  $token"
echo
cd demo-data
"$root/build/src/app/quiltra-tpv"
