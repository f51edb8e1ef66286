#!/usr/bin/env bash
# Installs what is missing, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/check-includes.sh # floors and feature folders stay apart
bash scripts/build.sh
bash scripts/windows-check.sh
BUILD_DIR="${ORVIA_BUILD_DIR:-build}"
if [ -x scripts/test-services.sh ]; then
  # Services the tests talk to (a print scheduler); stopped when the run ends.
  source scripts/test-services.sh
fi
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 300
# The payment terminals' service tests again under valgrind: Qt is not built for the sanitizers.
ORVIA_BUILD_DIR="$BUILD_DIR" bash "$OLDPWD/scripts/test-valgrind.sh"
bash "$OLDPWD/scripts/test-sanitized.sh" # the same suite again under AddressSanitizer and UBSan
bash "$OLDPWD/scripts/fuzz.sh" --short
