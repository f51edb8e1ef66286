# shellcheck shell=bash
# Sourced by the fuzz runs: configures the fuzz build folder (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) and builds the named targets in it.
orvia_fuzz_build() {
  local dir="$1"
  shift
  local launcher=()
  if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="${ORVIA_CLANG:-clang++-16}" \
    "${launcher[@]}" -DORVIA_BUILD_TESTS=OFF -DORVIA_BUILD_BENCH=OFF -DORVIA_BUILD_FUZZ=ON >/dev/null
  local targets=()
  for t in "$@"; do targets+=(--target "$t"); done
  cmake --build "$dir" --parallel "${ORVIA_JOBS:-$(nproc)}" "${targets[@]}"
}

# The dictionary of a target's input.
orvia_fuzz_dict() {
  case "$1" in
  fuzz_escpos_reader) echo fuzz/escpos.dict ;;
  fuzz_bancoestado_frames) echo fuzz/serial.dict ;;
  *) echo fuzz/json.dict ;;
  esac
}

# The flags of every run of a target, as words. libFuzzer's scheduler keeps as rare the features seen at
# most the threshold's times, and looks every feature of every input up in that list: at its default
# of 255 the list grew with the corpus until the lookups were most of a run (over a corpus grown for
# 30 minutes, half of the accounts target's time, which read a sixth as fast as over CI's); at 32 it
# stays near the 100 rarest. Inputs are kept for new coverage as before.
orvia_fuzz_flags() {
  echo -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -entropic_feature_frequency_threshold=32
}

# A freed block waits in a quarantine of 32 MB, not the default 256 MB, before it is used again: still
# more than the read of one answer frees (a picture at its limits frees more), so a use after free is
# caught as before, while the memory the inputs touch stays in the caches; with the default the
# targets ran at about half the rate.
orvia_fuzz_sanitizers() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:quarantine_size_mb=32}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
}
