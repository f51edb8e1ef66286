#!/usr/bin/env bash
# Configures and builds into ./build (or $ORVIA_BUILD_DIR). Extra arguments name the targets to build
# (all of them when none is given).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ORVIA_BUILD_DIR:-build}"
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
    LAUNCHER=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
    # Paths inside the tree hash as relative ones, so another checkout reuses the cache.
    export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
    # The tests' precompiled header is cacheable only with these.
    export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}"
fi
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${ORVIA_BUILD_TYPE:-Dev}" "${LAUNCHER[@]}" \
    ${ORVIA_CMAKE_ARGS:-} >/dev/null
TARGETS=()
for t in "$@"; do TARGETS+=(--target "$t"); done
cmake --build "$BUILD_DIR" --parallel "${ORVIA_JOBS:-$(nproc)}" "${TARGETS[@]}"
