#!/usr/bin/env bash
# Runs the test suite while busy loops hold every core, several times in a row (three unless told),
# printing each run's result; fails when any run fails. A test that passes only on an idle machine
# (a wait too short, a dialog looked at after it closed itself) fails here before it fails in CI.
#
#   scripts/test-under-load.sh [--sanitized] [-R REGEX] [--runs N] [-j JOBS] [--loops-per-core N] [--no-build]
#
#   --sanitized         the AddressSanitizer + UBSan build (./build-asan or $ORVIA_ASAN_BUILD_DIR)
#                       instead of the plain one (./build or $ORVIA_BUILD_DIR)
#   -R REGEX            only the tests whose names match, as ctest -R
#   -j JOBS             tests run at once (every core by default)
#   --loops-per-core N  busy loops per core (2)
#   --no-build          the build as it stands (else it is brought up to date first, before the load)
set -euo pipefail
cd "$(dirname "$0")/.."

SANITIZED=0
REGEX=""
RUNS=3
JOBS="$(nproc)"
PER_CORE=2
BUILD=1
while [ $# -gt 0 ]; do
  case "$1" in
    --sanitized) SANITIZED=1 ;;
    -R) REGEX="${2:?-R necesita una expresión}"; shift ;;
    --runs) RUNS="${2:?--runs necesita un número}"; shift ;;
    -j) JOBS="${2:?-j necesita un número}"; shift ;;
    --loops-per-core) PER_CORE="${2:?--loops-per-core necesita un número}"; shift ;;
    --no-build) BUILD=0 ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    *) echo "Opción desconocida: $1 (ver --help)" >&2; exit 2 ;;
  esac
  shift
done

LOAD_PIDS=()
stop_load() {
  local pid
  for pid in "${LOAD_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${LOAD_PIDS[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  LOAD_PIDS=()
}
cleanup() {
  stop_load
  if declare -F orvia_cups_stop >/dev/null; then
    orvia_cups_stop
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

CLANG="${ORVIA_CLANG:-clang++-16}"
if [ "$SANITIZED" = 1 ]; then
  BUILD_DIR="${ORVIA_ASAN_BUILD_DIR:-build-asan}"
  source scripts/lib/sanitizers.sh
  orvia_use_symbolizer "$CLANG"
  if [ "$BUILD" = 1 ]; then
    ORVIA_BUILD_DIR="$BUILD_DIR" ORVIA_BUILD_TYPE=Sanitize \
        ORVIA_CMAKE_ARGS="-DORVIA_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=$CLANG" bash scripts/build.sh
  fi
  TIMEOUT=600
else
  BUILD_DIR="${ORVIA_BUILD_DIR:-build}"
  if [ "$BUILD" = 1 ]; then
    ORVIA_BUILD_DIR="$BUILD_DIR" bash scripts/build.sh
  fi
  TIMEOUT=300
fi
BUILD_DIR="$(cd "$BUILD_DIR" && pwd)"
if [ -z "${CUPS_SERVER:-}" ] && [ -x scripts/test-services.sh ]; then
  source scripts/test-services.sh
  trap cleanup EXIT # the services' own trap replaced: the load goes too
fi
if [ "$SANITIZED" = 1 ]; then
  orvia_sanitizer_env "$CLANG" "$BUILD_DIR/sanitizer-tools"
fi

CTEST_ARGS=(--output-on-failure --parallel "$JOBS" --timeout "$TIMEOUT")
[ -n "$REGEX" ] && CTEST_ARGS+=(-R "$REGEX")

LOOPS=$(($(nproc) * PER_CORE))
for _ in $(seq 1 "$LOOPS"); do
  # A subshell of its own, so its pid is the loop's and a kill ends it.
  bash -c 'while :; do :; done' &
  LOAD_PIDS+=("$!")
done
echo "[carga] $LOOPS bucles ocupados en $(nproc) núcleos; $RUNS pasadas de ctest ${REGEX:+-R $REGEX }en $BUILD_DIR"

FAILED=0
RESULTS=()
for run in $(seq 1 "$RUNS"); do
  start=$(date +%s)
  log="$BUILD_DIR/test-under-load-$run.log"
  if (cd "$BUILD_DIR" && QT_QPA_PLATFORM=offscreen ctest "${CTEST_ARGS[@]}") >"$log" 2>&1; then
    outcome="correcta"
  else
    outcome="FALLIDA"
    FAILED=1
  fi
  summary="$(grep -E "tests passed|tests failed" "$log" | tail -1 || true)"
  RESULTS+=("pasada $run: $outcome en $(($(date +%s) - start)) s; ${summary:-sin resumen de ctest} (carga $(cut -d' ' -f1 /proc/loadavg))")
  echo "[carga] ${RESULTS[-1]}"
  if [ "$outcome" = "FALLIDA" ]; then
    grep -E "^\s*[0-9]+ - |\(Failed\)|\(Timeout\)|\(SEGFAULT\)|Exception" "$log" | tail -20 || true
    echo "[carga] registro completo: $log"
  fi
done
stop_load
printf '[carga] %s\n' "${RESULTS[@]}"
exit "$FAILED"
