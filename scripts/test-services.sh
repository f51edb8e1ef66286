#!/usr/bin/env bash
# Sourced by scripts/test.sh: starts a private CUPS scheduler for the spooler tests, and stops it
# when the test run ends. Without cupsd the spooler tests skip themselves, except under CI, where the
# run stops here instead.
#   CUPS_SERVER                  the scheduler's private socket
#   ORVIA_CUPS_TEST_SCHEDULER=1  says the scheduler is this private one, so a test may add queues of
#                                its own to it (pointed at the printer fakes it started itself)

orvia_under_ci() {
  case "$(printf '%s' "${CI:-}" | tr '[:upper:]' '[:lower:]')" in
    "" | 0 | false) return 1 ;;
    *) return 0 ;;
  esac
}

orvia_cups_start() {
  if ! command -v cupsd >/dev/null 2>&1 || ! command -v lpadmin >/dev/null 2>&1; then
    if orvia_under_ci; then
      echo "[test-services] cupsd/lpadmin no instalados (paquetes cups, cups-client): en CI las pruebas de CUPS no se omiten" >&2
      return 1
    fi
    echo "[test-services] cupsd/lpadmin no instalados: las pruebas de CUPS se omitirán"
    return 0
  fi
  local dir
  dir="$(mktemp -d /tmp/orvia-cups.XXXXXX)"
  chmod 755 "$dir"
  mkdir -p "$dir/etc/ppd" "$dir/etc/ssl" "$dir/spool/tmp" "$dir/cache" "$dir/log" "$dir/state/certs"
  chmod -R 777 "$dir/spool" "$dir/cache" "$dir/state" "$dir/log"

  cat >"$dir/etc/cupsd.conf" <<CONF
Listen $dir/cups.sock
LogLevel warn
MaxLogSize 0
Browsing No
WebInterface No
DefaultAuthType None
JobRetryInterval 1
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
    Allow all
  </Limit>
</Policy>
CONF
  cat >"$dir/etc/cups-files.conf" <<CONF
ServerRoot $dir/etc
RequestRoot $dir/spool
TempDir $dir/spool/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
CONF

  cupsd -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" >"$dir/log/cupsd.out" 2>&1 &
  ORVIA_CUPSD_PID=$!
  ORVIA_CUPS_DIR="$dir"
  trap 'orvia_cups_stop' EXIT
  export CUPS_SERVER="$dir/cups.sock"

  local i
  for i in $(seq 1 50); do
    [ -S "$dir/cups.sock" ] && lpstat -r >/dev/null 2>&1 && break
    sleep 0.2
  done
  if ! lpstat -r >/dev/null 2>&1; then
    echo "[test-services] el planificador CUPS no arrancó; ver $dir/log"
    cat "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null | tail -20
    orvia_cups_stop
    unset CUPS_SERVER ORVIA_CUPS_TEST_SCHEDULER
    orvia_under_ci && return 1
    return 0
  fi
  export ORVIA_CUPS_TEST_SCHEDULER=1
  echo "[test-services] CUPS en $CUPS_SERVER"
}

orvia_cups_stop() {
  if [ -n "${ORVIA_CUPSD_PID:-}" ]; then
    kill "$ORVIA_CUPSD_PID" 2>/dev/null || true
    wait "$ORVIA_CUPSD_PID" 2>/dev/null || true
    ORVIA_CUPSD_PID=""
  fi
  if [ -n "${ORVIA_CUPS_DIR:-}" ]; then
    rm -rf "$ORVIA_CUPS_DIR"
    ORVIA_CUPS_DIR=""
  fi
}

orvia_cups_start
