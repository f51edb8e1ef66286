#!/usr/bin/env bash
# How fast each fuzz target reads, as inputs per CPU-second: each runs the same fixed work (a fixed
# number of inputs from a fixed seed over its corpus, which stays as it is) and its user and system
# time are taken, so other work on the machine slows the figure less than a wall-clock rate. Prints a
# table for the README with the load average beside each row.
#
#   bash scripts/fuzz-speed.sh                      # 200,000 inputs per target
#   ORVIA_FUZZ_RUNS=50000 bash scripts/fuzz-speed.sh fuzz_catalog
#
# The corpus is build-fuzz/corpus/<target>/ as the runs of scripts/fuzz.sh grew it, with the seeds and
# regressions of fuzz/; run scripts/fuzz.sh first for figures over a grown corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi
RUNS="${ORVIA_FUZZ_RUNS:-200000}"
BUILD_DIR="${ORVIA_FUZZ_BUILD_DIR:-build-fuzz}"
source scripts/lib/symbolizer.sh
source scripts/lib/fuzz_build.sh
orvia_use_symbolizer "${ORVIA_CLANG:-clang++-16}"
orvia_fuzz_build "$BUILD_DIR" "${TARGETS[@]}" >/dev/null

# A freed block waits in a quarantine of 32 MB, not the default 256 MB, before it is used again: still
# more than the read of one answer frees (a picture at its limits frees more), so a use after free is
# caught as before, while the memory the inputs touch stays in the caches; with the default the
# targets ran at about half the rate.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:quarantine_size_mb=32}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

echo "| Target | Inputs | CPU seconds | Inputs per CPU-second | Load average (1 min) |"
echo "|---|---|---|---|---|"
status=0
for t in "${TARGETS[@]}"; do
  mkdir -p "$BUILD_DIR/corpus/$t" "fuzz/corpus/$t" "fuzz/regressions/$t" "$scratch/$t"
  load="$(cut -d' ' -f1 /proc/loadavg)"
  # What the run finds goes to a scratch folder, first in the list, so the next run does the same work.
  if ! /usr/bin/time -f "%U %S" -o "$scratch/$t.time" "$BUILD_DIR/fuzz/$t" -runs="$RUNS" -seed=1 \
    -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -dict="$(orvia_fuzz_dict "$t")" \
    -artifact_prefix="$scratch/$t/" "$scratch/$t" "$BUILD_DIR/corpus/$t" "fuzz/corpus/$t" \
    "fuzz/regressions/$t" >"$scratch/$t.log" 2>&1; then
    echo "| \`$t\` | FALLÓ | | | $load |"
    grep -m1 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|fuzz: ' "$scratch/$t.log" >&2 || true
    status=1
    continue
  fi
  units="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$scratch/$t.log" | grep -o '[0-9]*$')"
  read -r user sys <"$scratch/$t.time"
  awk -v t="$t" -v n="$units" -v u="$user" -v s="$sys" -v l="$load" '
    function grouped(x,   s, out) { s = sprintf("%d", x); out = ""
      while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      return s out }
    BEGIN { cpu = u + s; if (cpu <= 0) cpu = 0.01
      printf "| `%s` | %s | %.1f | %s | %s |\n", t, grouped(n), cpu, grouped(n / cpu), l }'
done
exit $status
