#!/usr/bin/env bash
# Builds the tests with clang, AddressSanitizer (leak check included) and UndefinedBehaviorSanitizer
# into ./build-asan (or $ORVIA_ASAN_BUILD_DIR) and runs them all. The first finding stops the test
# program that made it, so the run fails. The benchmarks are not built. Arguments go to ctest
# (-R REGEX runs some of the tests); ORVIA_TEST_JOBS sets how many run at once.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${ORVIA_ASAN_BUILD_DIR:-build-asan}"
# clang 16: clang 14 cannot assemble coroutines built with the sanitizers, and clang compiles this
# build in about two thirds of GCC's time.
CLANG="${ORVIA_CLANG:-clang++-16}"
source scripts/lib/sanitizers.sh
orvia_use_symbolizer "$CLANG" # before the long build: a missing tool stops the run at once
ORVIA_BUILD_DIR="$BUILD_DIR" ORVIA_BUILD_TYPE=Sanitize \
    ORVIA_CMAKE_ARGS="-DORVIA_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=$CLANG" bash scripts/build.sh
if [ -z "${CUPS_SERVER:-}" ] && [ -x scripts/test-services.sh ]; then
  # The print scheduler the spooler tests use, unless the caller already runs it.
  source scripts/test-services.sh
fi
cd "$BUILD_DIR"
orvia_sanitizer_env "$CLANG" "$PWD/sanitizer-tools"
# Extra arguments go to ctest (-R REGEX runs some of the tests).
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "${ORVIA_TEST_JOBS:-$(nproc)}" --timeout 600 "$@"
