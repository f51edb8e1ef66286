# Sourced by the sanitized and fuzz runs: points the sanitizers at the symbolizer of the compiler that
# built them. Without one, reports have no function names and the leak suppressions, which match
# function names, match nothing; so a missing or broken symbolizer stops the run here.
orvia_use_symbolizer() {
  local clang="$1"
  local version
  version="$("$clang" -dumpversion 2>/dev/null | cut -d. -f1)"
  local sym="${ORVIA_SYMBOLIZER:-/usr/bin/llvm-symbolizer-${version:-16}}"
  if [ ! -x "$sym" ]; then
    echo "No se encontró el simbolizador $sym (paquete llvm-${version:-16}): sin él los informes del" \
         "sanitizador no tienen nombres de funciones y las supresiones no se aplican." >&2
    exit 1
  fi
  if ! "$sym" --version >/dev/null 2>&1; then
    echo "El simbolizador $sym no se puede ejecutar." >&2
    exit 1
  fi
  export ASAN_SYMBOLIZER_PATH="$sym"
  export UBSAN_SYMBOLIZER_PATH="$sym"
  export LSAN_SYMBOLIZER_PATH="$sym"
}
