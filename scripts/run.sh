#!/usr/bin/env bash
# Installs what is missing, builds, starts the demo back office on a free loopback port and the
# terminal pointed at it, with printer stand-ins for the receipt and kitchen printers; all of them
# stop when the terminal ends or its terminal closes.
# The demo back office keeps its logins, devices, sales, shifts and accounts in the demo data
# folder, so a restart keeps the session and the day's sales; --reset starts both afresh (the
# terminal forgets its login and pending-payment records, and keeps its device identity and printer
# settings).
# Other arguments go to the terminal (for example --windowed).
set -euo pipefail
cd "$(dirname "$0")/.."
BACKOFFICE_ARGS=()
TERMINAL_ARGS=()
for arg in "$@"; do
  if [ "$arg" = "--reset" ]; then BACKOFFICE_ARGS+=(--reset); fi
  TERMINAL_ARGS+=("$arg")
done
bash scripts/install-deps.sh
# Only what runs here: the terminal, the demo back office and the printer, card terminal and cash
# machine stand-ins.
bash scripts/build.sh orvia-pos orvia-demo-backoffice orvia-printer-standin orvia-serial-terminal-standin \
  orvia-cash-machine-standin
BUILD_DIR="${ORVIA_BUILD_DIR:-build}"

# The demo keeps its login, device identity and settings, and the demo back office its state, in
# a folder of its own, not in the user's configuration.
export ORVIA_DATA_DIR="${ORVIA_DATA_DIR:-$PWD/demo-data}"
PRINTER_OUT="${ORVIA_PRINTER_OUTPUT:-$PWD/printer-output}"
RECEIPT_PORT="${ORVIA_DEMO_RECEIPT_PORT:-9100}"
export ORVIA_DEMO_KITCHEN_PORTS="${ORVIA_DEMO_KITCHEN_PORTS:-9101,9102}"
mkdir -p "$ORVIA_DATA_DIR" "$PRINTER_OUT"

# The receipt printer of the demo is the stand-in on 127.0.0.1. A data folder from an earlier run
# keeps its settings; while its receipt printer is still the stand-in, it follows the port of this run
# (a printer set to anything else in the settings is left alone).
PREFS="$ORVIA_DATA_DIR/preferences.ini"
if ! grep -q '^printer_ip=' "$PREFS" 2>/dev/null; then
  {
    grep -q '^\[General\]' "$PREFS" 2>/dev/null || echo "[General]"
    echo "printer_connection_type=network"
    echo "printer_ip=127.0.0.1"
    echo "printer_port=$RECEIPT_PORT"
    echo "printer_enabled=true"
  } >>"$PREFS"
elif grep -qx 'printer_ip=127\.0\.0\.1' "$PREFS" && ! grep -qx "printer_port=$RECEIPT_PORT" "$PREFS"; then
  if grep -q '^printer_port=' "$PREFS"; then
    sed -i "s/^printer_port=.*/printer_port=$RECEIPT_PORT/" "$PREFS"
  else
    sed -i "s/^printer_ip=127\.0\.0\.1\$/&\nprinter_port=$RECEIPT_PORT/" "$PREFS"
  fi
fi

# The terminal's whole log (every request and answer) goes to a file in the data folder; the console
# keeps what a person reads: the lines below, and the terminal's warnings and errors.
TERMINAL_LOG="$ORVIA_DATA_DIR/orvia-pos.log"
# Qt wants a private runtime folder and says so on the console when there is none.
RUNTIME_DIR=""
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  RUNTIME_DIR="$(mktemp -d -t orvia-runtime.XXXXXX)"
  export XDG_RUNTIME_DIR="$RUNTIME_DIR"
fi

PIDS=()
LOG="$(mktemp -t orvia-demo-backoffice.XXXXXX)"
stop_all() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -f "$LOG"
  [ -n "$RUNTIME_DIR" ] && rm -rf "$RUNTIME_DIR"
  return 0
}
trap stop_all EXIT

# Printer stand-ins: every job is written as text and as a picture into $PRINTER_OUT.
STANDIN_ARGS=("$RECEIPT_PORT=recibos")
IFS=',' read -ra KITCHEN <<<"$ORVIA_DEMO_KITCHEN_PORTS"
for i in "${!KITCHEN[@]}"; do STANDIN_ARGS+=("${KITCHEN[$i]}=cocina$((i + 1))"); done
"$BUILD_DIR/tools/printer-standin/orvia-printer-standin" --out "$PRINTER_OUT" "${STANDIN_ARGS[@]}" &
PIDS+=($!)

# The BancoEstado card terminal stand-in on a pseudo-terminal: the device it prints becomes the demo's
# "puerto_com". A set ORVIA_DEMO_SERIAL_PORT (a real terminal at the till) is used as it is.
if [ -z "${ORVIA_DEMO_SERIAL_PORT:-}" ]; then
  coproc SERIAL_STANDIN { exec "$BUILD_DIR/tools/serial-terminal-standin/orvia-serial-terminal-standin"; }
  PIDS+=("$SERIAL_STANDIN_PID")
  read -r -t 10 ORVIA_DEMO_SERIAL_PORT <&"${SERIAL_STANDIN[0]}" || true
  export ORVIA_DEMO_SERIAL_PORT
fi

# The cash machine stand-in: HTTPS on a free loopback port with its own CA (kept in the demo data
# folder). The back office's "prosegur_cash" entry points at ORVIA_DEMO_CASH_URL and the terminal
# trusts the CA through ORVIA_EXTRA_CA_FILE.
# Its login is the entry's "usuario"/"password": a new password each run, none built in.
export ORVIA_DEMO_CASH_USER="${ORVIA_DEMO_CASH_USER:-demo-caja}"
export ORVIA_DEMO_CASH_PASSWORD="${ORVIA_DEMO_CASH_PASSWORD:-$(openssl rand -hex 12)}"
CASH_LOG="$(mktemp -t orvia-cash-machine.XXXXXX)"
"$BUILD_DIR/tools/cash-machine-standin/orvia-cash-machine-standin" --port 0 \
  --data-dir "$ORVIA_DATA_DIR/cash-machine" >"$CASH_LOG" 2>&1 &
CASH_PID=$!
PIDS+=("$CASH_PID")
for _ in $(seq 300); do
  grep -q '^CA de la máquina: ' "$CASH_LOG" 2>/dev/null && break
  kill -0 "$CASH_PID" 2>/dev/null || break
  sleep 0.1
done
ORVIA_DEMO_CASH_URL="$(grep -o 'https://127\.0\.0\.1:[0-9]*' "$CASH_LOG" | head -n1 || true)"
if [ -n "$ORVIA_DEMO_CASH_URL" ]; then
  export ORVIA_DEMO_CASH_URL
  export ORVIA_EXTRA_CA_FILE="$ORVIA_DATA_DIR/cash-machine/ca.pem"
else
  cat "$CASH_LOG" >&2
  echo "La máquina de efectivo de demostración no pudo iniciar; el resto de la demostración sigue." >&2
fi
rm -f "$CASH_LOG"

# The back office takes the loopback port it had last time (the terminal's login is bound to its
# server's address, port included), else a free one that it names in its log.
# ORVIA_DEMO_PRODUCTS=50000 serves a generated catalogue of that many products instead of the demo's.
PORT_FILE="$ORVIA_DATA_DIR/backoffice-port"
start_backoffice() {
  "$BUILD_DIR/tools/demo-backoffice/orvia-demo-backoffice" --port "$1" --data-dir "$ORVIA_DATA_DIR" \
    ${ORVIA_DEMO_PRODUCTS:+--products "$ORVIA_DEMO_PRODUCTS"} "${BACKOFFICE_ARGS[@]}" >"$LOG" 2>&1 &
  BACKOFFICE_PID=$!
  PIDS+=("$BACKOFFICE_PID")
}
SAVED_PORT="$(grep -xE '[0-9]{1,5}' "$PORT_FILE" 2>/dev/null || true)"
start_backoffice "${SAVED_PORT:-0}"
trap 'exit 130' INT TERM HUP

# It names its address once it is ready; a large generated catalogue takes it a while (about 13 s for
# 50,000 products), so wait as long as it is alive and still starting.
URL=""
if [ -n "${ORVIA_DEMO_PRODUCTS:-}" ]; then
  echo "Generando un catálogo de demostración de $ORVIA_DEMO_PRODUCTS productos; el back office indicará su dirección al terminar."
fi
waited=0
while :; do
  URL="$(grep -o 'http://127\.0\.0\.1:[0-9]*' "$LOG" | head -n1 || true)"
  [ -n "$URL" ] && break
  if ! kill -0 "$BACKOFFICE_PID" 2>/dev/null; then
    if [ -n "$SAVED_PORT" ] && grep -q 'No se pudo escuchar' "$LOG"; then
      # Last time's port is taken now: a free one, and a new login.
      SAVED_PORT=""
      start_backoffice 0
      continue
    fi
    cat "$LOG" >&2
    echo "El back office de demostración terminó sin indicar su dirección." >&2
    exit 1
  fi
  sleep 0.1
  waited=$((waited + 1))
  if [ $((waited % 100)) -eq 0 ]; then
    echo "Esperando al back office de demostración ($((waited / 10)) s)..."
  fi
done

echo "${URL##*:}" >"$PORT_FILE"
echo "Back office de demostración en $URL"
echo "Impresiones de prueba (texto y PNG) en $PRINTER_OUT"
echo "Terminal BancoEstado (tarjeta, puerto serial) en ${ORVIA_DEMO_SERIAL_PORT:-ninguno}"
[ -n "${ORVIA_DEMO_CASH_URL:-}" ] && echo "Máquina de efectivo de demostración en $ORVIA_DEMO_CASH_URL (CA: $ORVIA_EXTRA_CA_FILE)"
echo "Usuarios de muestra: cajera@orvia.demo / cajera123 (una sucursal), admin@orvia.demo / admin123 (tres sucursales)"
echo "Registro completo del terminal en $TERMINAL_LOG"
# Each line carries its kind (D, I, W, C, F) for the filter; the file gets them all. Qt sends its
# messages to the system log when its output is no terminal, unless told otherwise.
export QT_FORCE_STDERR_LOGGING=1
export QT_MESSAGE_PATTERN='%{time yyyy-MM-dd hh:mm:ss.zzz} %{if-debug}D%{endif}%{if-info}I%{endif}%{if-warning}W%{endif}%{if-critical}C%{endif}%{if-fatal}F%{endif} %{message}'
( umask 077; : >>"$TERMINAL_LOG" )
echo "--- $(date '+%Y-%m-%d %H:%M:%S') inicio del terminal" >>"$TERMINAL_LOG"
ORVIA_BASE_URL="$URL" "$BUILD_DIR/orvia-pos" "${TERMINAL_ARGS[@]}" 2> >(awk -v out="$TERMINAL_LOG" '
  { print >> out; fflush(out) }
  /^[0-9-]+ [0-9:.]+ [DI] / { next }
  /^[0-9-]+ [0-9:.]+ W / { sub(/^[^ ]+ [^ ]+ W /, "Aviso: ") }
  /^[0-9-]+ [0-9:.]+ [CF] / { sub(/^[^ ]+ [^ ]+ [CF] /, "Error: ") }
  { print > "/dev/stderr"; fflush("/dev/stderr") }')
