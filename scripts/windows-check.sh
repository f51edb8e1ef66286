#!/usr/bin/env bash
# Compiles every source file of the terminal and its tools for Windows with mingw-w64, syntax only,
# against the Qt 6 headers installed for Linux, so the Windows branches (winspool, data protection,
# the PDF viewer process, serial ports) are checked on every run. The compiler defines _WIN32,
# so Qt's own detection turns Q_OS_WIN on. Headers that mingw has no package for (libusb,
# libqrencode, nlohmann, simdjson, QCoro, CUPS, libsodium) are the Linux ones, reached through a folder of
# links so no other Linux system header is seen.
#
# A file whose preprocessed text already passed with the same compiler and flags is not compiled
# again (the records are kept in build/windows-check/, or $ORVIA_BUILD_DIR/windows-check/).
set -euo pipefail
cd "$(dirname "$0")/.."

CXX="${ORVIA_MINGW_CXX:-}"
if [ -z "$CXX" ]; then
  # The posix thread model has the std::mutex and std::thread the Qt headers use.
  for c in x86_64-w64-mingw32-g++-posix x86_64-w64-mingw32-g++; do
    if command -v "$c" >/dev/null 2>&1; then CXX="$c"; break; fi
  done
fi
if [ -z "$CXX" ]; then
  echo "Falta x86_64-w64-mingw32-g++ (paquete g++-mingw-w64-x86-64)." >&2
  exit 1
fi

QT=/usr/include/x86_64-linux-gnu/qt6
WORK="${ORVIA_BUILD_DIR:-build}/windows-check"
# A fixed place, so that the flags (part of each file's record) are the same from run to run.
SHIM="$WORK/include"
LOG="$(mktemp -d -t orvia-wincheck.XXXXXX)"
trap 'rm -rf "$LOG"' EXIT
rm -rf "$SHIM"
mkdir -p "$SHIM" "$WORK/passed"
for h in nlohmann simdjson.h qrencode.h sodium.h sodium cups; do ln -s "/usr/include/$h" "$SHIM/$h"; done

FLAGS=(-std=c++20 -fsyntax-only -fcoroutines -Wall -Wextra -Werror
  -DUNICODE -D_UNICODE -DQT_NO_DEBUG -DORVIA_DEFAULT_BASE_URL=\"http://127.0.0.1:8080\"
  -Isrc -Itools/common -Itools/demo-backoffice -Itools/printer-standin -Itests)
for m in QtCore QtGui QtWidgets QtNetwork QtSerialPort QtHttpServer; do
  FLAGS+=(-isystem "$QT/$m" "-DQT_$(echo "${m#Qt}" | tr '[:lower:]' '[:upper:]')_LIB")
done
FLAGS+=(-isystem "$QT" -isystem /usr/include/qcoro6 -isystem /usr/include/qcoro6/qcoro
  -isystem /usr/include/qcoro6/QCoro -isystem /usr/include/libusb-1.0 -isystem "$SHIM")

# The check means nothing unless Qt sees Windows.
printf '#include <QtGlobal>\n#if !defined(Q_OS_WIN) || defined(Q_OS_LINUX)\n#error Q_OS_WIN is off\n#endif\n' |
  "$CXX" "${FLAGS[@]}" -x c++ -

FILES=()
while IFS= read -r f; do FILES+=("$f"); done < <(find src tools -name '*.cpp' | sort)

PASSED="$WORK/passed"
COMPILER_ID="$("$CXX" --version | head -n1)"
check_one() {
  local out="$LOG/$(echo "$1" | tr '/' '_').txt" key
  # The preprocessed text holds every header it reads, so a change to any of them is a new key.
  if key="$({ echo "$COMPILER_ID ${*:2}"; "$CXX" "${@:2}" -E -P "$1" 2>/dev/null; } | sha256sum | cut -c1-64)" &&
    [ -e "$PASSED/$key" ]; then
    return 0
  fi
  if "$CXX" "${@:2}" "$1" >"$out" 2>&1; then
    touch "$PASSED/$key"
  else
    echo "== $1" >>"$out.failed"
  fi
}
export -f check_one
export CXX LOG PASSED COMPILER_ID
printf '%s\n' "${FILES[@]}" |
  xargs -P "${ORVIA_JOBS:-$(nproc)}" -I{} bash -c 'check_one "$@"' _ {} "${FLAGS[@]}"

failed=0
for f in "$LOG"/*.failed; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  cat "$f" "${f%.failed}"
done
if [ "$failed" -ne 0 ]; then
  echo "Comprobación para Windows: $failed de ${#FILES[@]} archivos no compilan." >&2
  exit 1
fi
echo "Comprobación para Windows: ${#FILES[@]} archivos compilan con $CXX."
