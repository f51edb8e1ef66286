#!/usr/bin/env bash
# Compiles every source file of the terminal and its tools for Windows with mingw-w64, syntax only,
# against the Qt 6 headers installed for Linux, so the Windows branches (winspool, data protection,
# the PDF viewer process, serial ports) are checked on every run. The compiler defines _WIN32,
# so Qt's own detection turns Q_OS_WIN on. Headers that mingw has no package for (libusb,
# libqrencode, nlohmann, simdjson, QCoro, CUPS, libsodium) are the Linux ones, reached through a folder of
# links so no other Linux system header is seen.
#
# A file whose preprocessed text already passed with the same compiler and flags is not compiled
# again (the records are kept in build/windows-check/, or $ORVIA_BUILD_DIR/windows-check/). With CI
# set, no records are read or kept.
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
printf '%s\n' "${FLAGS[@]}" >"$LOG/flags"

# Qt's headers are most of each file's cost, so files are checked eight to a unit that includes them
# all. A unit that fails is split in halves down to single files, so every failure reported is one
# file's own. Files with Windows branches of their own, and programs' main files, are checked alone,
# so no other file's includes can hide a missing one.
check_group() {
  local -a flags files=() keys=()
  mapfile -t flags <"$LOG/flags"
  local f key
  for f in "$@"; do
    key=""
    # The preprocessed text holds every header it reads, so a change to any of them is a new key.
    # A fresh clone (CI) has no records to find: computing keys there would only cost time.
    if [ -z "$NO_RECORDS" ]; then
      key="$({ echo "$COMPILER_ID ${flags[*]}"; "$CXX" "${flags[@]}" -E -P "$f" 2>/dev/null; } | sha256sum | cut -c1-64)"
      [ -e "$PASSED/$key" ] && continue
    fi
    files+=("$f")
    keys+=("$key")
  done
  [ ${#files[@]} -eq 0 ] && return 0
  if [ ${#files[@]} -eq 1 ]; then
    local out="$LOG/$(echo "${files[0]}" | tr '/' '_').txt"
    if "$CXX" "${flags[@]}" "${files[0]}" >"$out" 2>&1; then
      [ -z "${keys[0]}" ] || touch "$PASSED/${keys[0]}"
    else
      echo "== ${files[0]}" >>"$out.failed"
    fi
    return 0
  fi
  local unit
  unit="$(mktemp -p "$LOG" unit.XXXXXX.cpp)"
  for f in "${files[@]}"; do echo "#include \"$PWD/$f\"" >>"$unit"; done
  if "$CXX" "${flags[@]}" -Wno-subobject-linkage "$unit" >"$unit.txt" 2>&1; then
    for key in "${keys[@]}"; do [ -z "$key" ] || touch "$PASSED/$key"; done
    return 0
  fi
  local half=$((${#files[@]} / 2))
  check_group "${files[@]:0:$half}"
  check_group "${files[@]:$half}"
}
export -f check_group
NO_RECORDS="${CI:+1}"
export CXX LOG PASSED COMPILER_ID NO_RECORDS

ALONE=()
BATCHED=()
for f in "${FILES[@]}"; do
  if [ "$(basename "$f")" = main.cpp ] || grep -qE 'Q_OS_WIN|_WIN32' "$f"; then ALONE+=("$f"); else BATCHED+=("$f"); fi
done
{
  for f in "${ALONE[@]}"; do echo "$f"; done
  for ((i = 0; i < ${#BATCHED[@]}; i += 8)); do echo "${BATCHED[*]:i:8}"; done
} | xargs -P "${ORVIA_JOBS:-$(nproc)}" -L1 bash -c 'check_group "$@"' _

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
