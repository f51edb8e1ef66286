#!/usr/bin/env bash
# Installs every Debian package the terminal, its tests, benchmarks, fuzz targets and Windows
# compile check need.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-serialport-dev qt6-httpserver-dev qcoro-qt6-dev libgl-dev
  nlohmann-json3-dev libsimdjson-dev libqrencode-dev libusb-1.0-0-dev libcups2-dev libsodium-dev
  libbenchmark-dev fonts-inter fonts-noto-color-emoji
  cups cups-client cups-bsd
  zbar-tools zxing-cpp-tools
  openssl
  clang-format
  clang-16 libclang-rt-16-dev llvm-16 lld
  valgrind
  g++-mingw-w64-x86-64
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
echo "Instalando paquetes: ${missing[*]}"
$SUDO apt-get update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
