#!/usr/bin/env bash
# How fast each fuzz target reads, as inputs per CPU-second: each runs the same fixed work (a fixed
# number of inputs from a fixed seed over its corpus, which stays as it is) and its user and system
# time are taken, so other work on the machine slows the figure less than a wall-clock rate. Prints a
# table for the README with the load average beside each row.
#
#   bash scripts/fuzz-speed.sh                      # 200,000 inputs per target
#   ORVIA_FUZZ_RUNS=50000 bash scripts/fuzz-speed.sh fuzz_catalog
#
# The corpus is build-fuzz/corpus/<target>/ as the runs of scripts/fuzz.sh grew it (or
# $ORVIA_FUZZ_CORPUS/<target>/, a copy kept for figures over the same inputs), with the seeds and
# regressions of fuzz/; run scripts/fuzz.sh first for figures over a grown corpus.
set -euo pipefail
cd "$(dirname "$0")/.."
TARGETS=("$@")
if [ ${#TARGETS[@]} -eq 0 ]; then
  for f in fuzz/fuzz_*.cpp; do TARGETS+=("$(basename "$f" .cpp)"); done
fi
RUNS="${ORVIA_FUZZ_RUNS:-200000}"
BUILD_DIR="${ORVIA_FUZZ_BUILD_DIR:-build-fuzz}"
CORPUS="${ORVIA_FUZZ_CORPUS:-$BUILD_DIR/corpus}"
source scripts/lib/symbolizer.sh
source scripts/lib/fuzz_build.sh
orvia_use_symbolizer "${ORVIA_CLANG:-clang++-16}"
orvia_fuzz_build "$BUILD_DIR" "${TARGETS[@]}" >/dev/null

orvia_fuzz_sanitizers
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# One run of a target for the given number of inputs; prints the inputs it ran and its CPU seconds.
run_for() {
  local t="$1" runs="$2"
  local out="$scratch/$t.$runs" flags
  read -ra flags <<<"$(orvia_fuzz_flags)"
  rm -rf "$out" && mkdir -p "$out"
  # What the run finds goes to a scratch folder, first in the list, so every run does the same work.
  if ! /usr/bin/time -f "%U %S" -o "$out.time" "$BUILD_DIR/fuzz/$t" -runs="$runs" -seed=1 \
    "${flags[@]}" -dict="$(orvia_fuzz_dict "$t")" -artifact_prefix="$out/" \
    "$out" "$CORPUS/$t" "fuzz/corpus/$t" "fuzz/regressions/$t" >"$out.log" 2>&1; then
    grep -m1 -E 'ERROR: (AddressSanitizer|libFuzzer|LeakSanitizer)|runtime error|fuzz: ' "$out.log" >&2 || true
    return 1
  fi
  local units user sys
  units="$(grep -o 'stat::number_of_executed_units: [0-9]*' "$out.log" | grep -o '[0-9]*$')"
  read -r user sys <"$out.time"
  echo "$units $user $sys"
}

echo "| Target | Inputs | CPU seconds | Inputs per CPU-second | Load average (1 min) |"
echo "|---|---|---|---|---|"
status=0
for t in "${TARGETS[@]}"; do
  mkdir -p "$CORPUS/$t" "fuzz/corpus/$t" "fuzz/regressions/$t"
  load="$(cut -d' ' -f1 /proc/loadavg)"
  # The start (sanitizers, libFuzzer, reading the corpus in) is taken apart by a run that stops once
  # the corpus is read: the figures are the inputs past it and the time they took.
  if ! start="$(run_for "$t" 0)" || ! full="$(run_for "$t" "$RUNS")"; then
    echo "| \`$t\` | FALLÓ | | | $load |"
    status=1
    continue
  fi
  awk -v t="$t" -v a="$start" -v b="$full" -v l="$load" '
    function grouped(x,   s, out) { s = sprintf("%d", x); out = ""
      while (length(s) > 3) { out = "," substr(s, length(s) - 2) out; s = substr(s, 1, length(s) - 3) }
      return s out }
    BEGIN { split(a, s0, " "); split(b, s1, " ")
      n = s1[1] - s0[1]; cpu = (s1[2] + s1[3]) - (s0[2] + s0[3]); if (cpu <= 0) cpu = 0.01
      printf "| `%s` | %s | %.1f | %s | %s |\n", t, grouped(n), cpu, grouped(n / cpu), l }'
done
exit $status
