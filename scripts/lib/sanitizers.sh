# Sourced by the sanitized runs (scripts/test-sanitized.sh, scripts/test-under-load.sh): the
# sanitizers' options, their symbolizer, and a library preloaded so that none is unloaded before the
# leak check at exit. Checks first, on a small program that leaks from a library it unloaded, that a
# report names such a frame with its file and line; when it does not, the run stops here.
ORVIA_SANITIZER_LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$ORVIA_SANITIZER_LIB/symbolizer.sh"

# orvia_sanitizer_env CLANG TOOL_DIR
orvia_sanitizer_env() {
  local clang="$1" dir="$2" lib="$ORVIA_SANITIZER_LIB"
  orvia_use_symbolizer "$clang"
  mkdir -p "$dir"
  local cc="${clang/clang++/clang}"
  if ! "$cc" -shared -fPIC -O2 "$lib/keep_modules_loaded.c" -o "$dir/libkeep_modules_loaded.so" ||
     ! "$clang" -shared -fPIC -g -O0 -DORVIA_PROBE_LIBRARY "$lib/symbolizer_probe.cpp" \
         -o "$dir/libsymbolizer_probe.so" ||
     ! "$clang" -g -O0 -fsanitize=address "$lib/symbolizer_probe.cpp" -o "$dir/symbolizer_probe" -ldl; then
    echo "No se pudieron compilar las herramientas del sanitizador con $clang." >&2
    exit 1
  fi
  # Stack use after return matters with coroutines: a frame can outlive the caller it points into.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$(cd "$lib/../.." && pwd)/tests/lsan.supp"
  export LD_PRELOAD="$dir/libkeep_modules_loaded.so${LD_PRELOAD:+:$LD_PRELOAD}"
  local report
  report="$("$dir/symbolizer_probe" "$dir/libsymbolizer_probe.so" 2>&1 || true)"
  if ! grep -q "in orvia_probe_leak .*symbolizer_probe.cpp:[0-9]" <<<"$report" ||
     grep -q -e "<unknown module>" -e "error reading file" <<<"$report"; then
    echo "Los informes del sanitizador no nombran todas las funciones (simbolizador $ASAN_SYMBOLIZER_PATH):" >&2
    printf '%s\n' "$report" | grep -E "#[0-9]|rror|SUMMARY" >&2 || printf '%s\n' "$report" >&2
    exit 1
  fi
}
