#!/usr/bin/env bash
# Reads the item list through the accessibility bus (AT-SPI) as a screen reader does: the probe
# window under Xvfb on a private session bus, read by scripts/read-item-list.py.
#   atspi-item-list.sh PROBE [ROWS]
# Exits 77 (skipped) where Xvfb, D-Bus, AT-SPI or pyatspi are missing.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" != --inside ]; then
  probe=${1:?probe program}
  for tool in xvfb-run dbus-run-session; do
    command -v "$tool" >/dev/null || { echo "falta $tool"; exit 77; }
  done
  [ -x /usr/libexec/at-spi-bus-launcher ] || { echo "falta at-spi2-core"; exit 77; }
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "falta python3-pyatspi"; exit 77; }
  exec dbus-run-session -- xvfb-run -a -s "-screen 0 1024x768x24" \
    bash "$0" --inside "$probe" "${2:-1000000}"
fi

probe=$2
rows=$3
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; rm -rf "$work"' EXIT
# The bridge is on whether or not a screen reader asked for it.
# Under AddressSanitizer, libxkbcommon's strndup of a buffer without its NUL is no fault of
# ours: the strict string check is off for the probe.
ASAN_OPTIONS="${ASAN_OPTIONS:-}:strict_string_checks=0" \
  QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_QPA_PLATFORM=xcb "$probe" "$rows" >"$work/probe.out" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q listo "$work/probe.out" && break
  kill -0 "$pid" 2>/dev/null || { cat "$work/probe.out"; exit 1; }
  sleep 0.1
done
name=$(basename "$probe")
timeout 60 /usr/bin/python3 "$here/read-item-list.py" "$name" 3 --select 1 | tee "$work/read.out"

expect() {
  grep -qxF "$1" "$work/read.out" || { echo "no se leyó: $1"; exit 1; }
}
expect "tabla: Lista de items ($rows filas, 3 columnas, $(((rows + 1) * 3)) hijos)"
expect "encabezados: Stock | Título | Precio"
expect "fila 0: 1 | Artículo 1 | 100"
expect "fila 2: 3 | Artículo 3 | 300"
expect "filas seleccionadas: 0"
# A tool selects the second row: the program tells of the focus and of both rows' selection.
expect "evento foco: fila 1 (2)"
expect "evento seleccionada: fila 1 (2)"
expect "evento deseleccionada: fila 0 (1)"
expect "filas seleccionadas: 1"
echo "leído por el bus de accesibilidad"
