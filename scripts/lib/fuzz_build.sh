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

# The flags of every run of a target, as words. libFuzzer looks nearly every feature of every input up
# in its list of rare features, which only new coverage prunes: kept to features seen at most 32 times
# (not 255) and to the 20 rarest (not 100), that list stays short. At 255 the lookups were half of a
# run over a grown corpus; at 100, 21 to 31 %; at 20, 8 to 25 %; from the seeds the coverage was the
# same. Each run is the only one on its corpus, so it never lists the folder again for the finds of
# other processes (by default every second: 5 to 12 % of a run over thousands of files).
orvia_fuzz_flags() {
  echo -timeout=25 -rss_limit_mb=2048 -print_final_stats=1 -reload=0 \
    -entropic_feature_frequency_threshold=32 -entropic_number_of_rarest_features=20
}

# A freed block waits in a quarantine of 32 MB, not the default 256 MB, before it is used again: still
# more than the read of one answer frees (a picture at its limits frees more), so a use after free is
# caught as before, while the memory the inputs touch stays in the caches; with the default the
# targets ran at about half the rate.
# Each allocation keeps two frames of its stack, not 30: Qt is built without frame pointers, so past
# its frames the unwinder reads whatever the stack held, and new stacks to keep came on as the inputs
# went on (at 4 to 30 frames alike; at 2 the memory stayed flat). The sanitizer's store of stacks
# grew through a long run (the ESC/POS target from 49 to 339 MB in 1800 s) and the allocations slowed
# with it, the target to about half its rate. A finding's own stack is whole; its input, run again
# without these options (fuzz.sh prints how), gives whole allocation stacks too.
orvia_fuzz_sanitizers() {
  export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0:quarantine_size_mb=32:malloc_context_size=2}"
  export UBSAN_OPTIONS="${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}"
}
