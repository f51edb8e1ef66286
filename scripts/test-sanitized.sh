#!/usr/bin/env bash
# Builds the tests with clang, AddressSanitizer (leak check included) and UndefinedBehaviorSanitizer
# into ./build-asan (or $ORVIA_ASAN_BUILD_DIR) and runs them all. The first finding stops the test
# program that made it, so the run fails. The benchmarks are not built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
BUILD_DIR="${ORVIA_ASAN_BUILD_DIR:-build-asan}"
# clang 16: clang 14 cannot assemble coroutines built with the sanitizers, and clang compiles this
# build in about two thirds of GCC's time.
CLANG="${ORVIA_CLANG:-clang++-16}"
source scripts/lib/symbolizer.sh
orvia_use_symbolizer "$CLANG"
ORVIA_BUILD_DIR="$BUILD_DIR" ORVIA_BUILD_TYPE=Sanitize \
    ORVIA_CMAKE_ARGS="-DORVIA_BUILD_BENCH=OFF -DCMAKE_CXX_COMPILER=$CLANG" bash scripts/build.sh
if [ -z "${CUPS_SERVER:-}" ] && [ -x scripts/test-services.sh ]; then
  # The print scheduler the spooler tests use, unless the caller already runs it.
  source scripts/test-services.sh
fi
# Stack use after return matters with coroutines: a frame can outlive the caller it points into.
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp"
cd "$BUILD_DIR"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure --parallel "$(nproc)" --timeout 600
