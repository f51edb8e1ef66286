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
