#!/usr/bin/env bash
# Runs the service-level tests of the payment terminals (the cash machine, the serial card terminal
# and the cloud card terminal) once under valgrind's memcheck, against the build in ./build (or
# $ORVIA_BUILD_DIR). Qt is not built for AddressSanitizer, so freed memory used inside it (a network
# reply destroyed while it still runs) shows only here. Any error found fails the run.
# Extra arguments name the test programs to run instead.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVIA_BUILD_DIR:-build}"
if ! command -v valgrind >/dev/null 2>&1; then
  echo "valgrind no está instalado (scripts/install-deps.sh lo instala)" >&2
  exit 1
fi
TESTS=("$@")
if [ ${#TESTS[@]} -eq 0 ]; then
  TESTS=(test_prosegur_cash_service test_prosegur_cash_dialog test_bancoestado_serial test_transbank_c2c)
fi
# Only the cash machine dialog's runs without widgets: its screen tests add minutes, not coverage.
declare -A FUNCTIONS=(
  [test_prosegur_cash_dialog]="paidSale serverUnreachableStillSells loginFailure cashRegisterOpenRequired
    timeOutAfterCashIn cancelDuringPolling cancelNotTakenReadsTheSale cancelWhileTheSaleIsUnanswered
    statusTimeOutMidSaleStillRefunds cancelDuringLogin changeNotDispensedKeepsTheDialog
    destroyedMidSaleCancelsOnTheMachine"
)
LOGS="$BUILD_DIR/valgrind"
mkdir -p "$LOGS"
# Everything runs about ten times slower: the tests stretch the limits they shorten. Regular
# expressions run without PCRE2's JIT, whose generated code memcheck cannot follow.
export QT_QPA_PLATFORM=offscreen ORVIA_TEST_SLOWDOWN=10 QT_ENABLE_REGEXP_JIT=0
pids=()
for t in "${TESTS[@]}"; do
  exe="$BUILD_DIR/tests/$t"
  if [ ! -x "$exe" ]; then
    echo "No existe $exe: compile primero (scripts/build.sh)" >&2
    exit 1
  fi
  # shellcheck disable=SC2086 # the function names are separate arguments
  valgrind --tool=memcheck --error-exitcode=1 --leak-check=no --track-origins=no --num-callers=40 \
    --suppressions="$PWD/tests/valgrind.supp" "$exe" ${FUNCTIONS[$t]:-} >"$LOGS/$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!TESTS[@]}"; do
  if wait "${pids[$i]}"; then
    echo "valgrind: ${TESTS[$i]} sin errores"
  else
    failed=1
    echo "valgrind: ${TESTS[$i]} FALLÓ (registro completo en $LOGS/${TESTS[$i]}.log)" >&2
    grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|Source and|Argument)|^FAIL!|^   Loc:' \
      "$LOGS/${TESTS[$i]}.log" | head -40 >&2 || true
  fi
done
exit "$failed"
