#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo back office on a free loopback port and the
# terminal pointed at it; the back office stops when the terminal ends or its terminal closes.
# Extra arguments go to the terminal (for example --windowed).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
BUILD_DIR="${ORVIA_BUILD_DIR:-build}"

LOG="$(mktemp -t orvia-demo-backoffice.XXXXXX)"
# Port 0: the back office takes a free loopback port and names it in its first line.
"$BUILD_DIR/tools/demo-backoffice/orvia-demo-backoffice" --port 0 >"$LOG" 2>&1 &
BACKOFFICE_PID=$!
stop_backoffice() {
  kill "$BACKOFFICE_PID" 2>/dev/null || true
  wait "$BACKOFFICE_PID" 2>/dev/null || true
  rm -f "$LOG"
}
trap stop_backoffice EXIT
trap 'exit 130' INT TERM HUP

URL=""
for _ in $(seq 100); do
  URL="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$LOG" | head -n1 || true)"
  [ -n "$URL" ] && break
  if ! kill -0 "$BACKOFFICE_PID" 2>/dev/null; then
    cat "$LOG" >&2
    echo "El back office de demostración no pudo iniciar." >&2
    exit 1
  fi
  sleep 0.1
done
if [ -z "$URL" ]; then
  echo "El back office de demostración no indicó su dirección." >&2
  exit 1
fi

echo "Back office de demostración en $URL"
echo "Usuarios de muestra: cajera@orvia.demo / cajera123 (una sucursal), admin@orvia.demo / admin123 (tres sucursales)"
ORVIA_BASE_URL="$URL" "$BUILD_DIR/orvia-pos" "$@"
