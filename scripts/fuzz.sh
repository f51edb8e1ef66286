#!/usr/bin/env bash
# Builds the fuzz targets (clang, AddressSanitizer and UndefinedBehaviorSanitizer) into ./build-fuzz
# (or $ORVIA_FUZZ_BUILD_DIR) and runs each for a while. Any crash, leak, undefined behaviour, hang or
# runaway memory use fails the script; the input that caused it is left in build-fuzz/artifacts/.
#
#   bash scripts/fuzz.sh                  # 180 s per target
#   bash scripts/fuzz.sh --short          # 30 s per target (CI)
#   bash scripts/fuzz.sh 600 fuzz_catalog # 600 s, only the named targets
#
# Seeds come from fuzz/corpus/<target>/ and fuzz/regressions/<target>/ (inputs that once crashed a
# reader; tests/core/test_fuzz_regressions.cpp reads them too). What a run discovers is kept in
# build-fuzz/corpus/<target>/ and seeds the next run. Up to $ORVIA_FUZZ_JOBS targets (default 2)
# run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=180
if [ "${1:-}" = "--short" ]; then
  SECONDS_EACH=30
  shift
elif [[ "${1:-}" =~ ^[0-9]+$ ]]; then
  SECONDS_EACH="$1"
  shift
fi
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi

BUILD_DIR="${ORVIA_FUZZ_BUILD_DIR:-build-fuzz}"
source scripts/lib/symbolizer.sh
source scripts/lib/fuzz_build.sh
orvia_use_symbolizer "${ORVIA_CLANG:-clang++-16}"
orvia_fuzz_build "$BUILD_DIR" "${TARGETS[@]}"

orvia_fuzz_sanitizers

run_one() {
  local t="$1" seconds="$2" dir="$3"
  local dict flags
  dict="$(orvia_fuzz_dict "$t")"
  read -ra flags <<<"$(orvia_fuzz_flags)"
  mkdir -p "$dir/corpus/$t" "$dir/artifacts/$t" "$dir/logs" "fuzz/corpus/$t" "fuzz/regressions/$t"
  if "$dir/fuzz/$t" -max_total_time="$seconds" "${flags[@]}" \
    -dict="$dict" -artifact_prefix="$dir/artifacts/$t/" \
    "$dir/corpus/$t" "fuzz/corpus/$t" "fuzz/regressions/$t" >"$dir/logs/$t.log" 2>&1; then
    local runs
    runs="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$dir/logs/$t.log" | grep -o '[0-9]*$' || echo '?')"
    echo "$t: ${seconds} s, $runs ejecuciones, sin fallos"
  else
    echo "$t: FALLÓ (registro: $dir/logs/$t.log; entrada: $dir/artifacts/$t/)"
    echo "  para ver las pilas completas: env -u ASAN_OPTIONS ASAN_SYMBOLIZER_PATH=$ASAN_SYMBOLIZER_PATH" \
      "$dir/fuzz/$t $dir/artifacts/$t/<entrada>"
    grep -m1 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|fuzz: ' "$dir/logs/$t.log" || true
    return 1
  fi
}
export -f run_one orvia_fuzz_dict orvia_fuzz_flags

printf '%s\n' "${TARGETS[@]}" |
  xargs -P "${ORVIA_FUZZ_JOBS:-2}" -I{} bash -c 'run_one "$@"' _ {} "$SECONDS_EACH" "$BUILD_DIR"
