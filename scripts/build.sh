#!/usr/bin/env bash
# Configures and builds into ${BUILD_DIR:-build}. With SANITIZE=1 it builds the checking variant
# instead, into ${BUILD_DIR:-build}-asan: AddressSanitizer (with leak checks) and
# UndefinedBehaviorSanitizer, at -O1 so that it compiles about as fast as the plain build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
options=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}")
if [ "${SANITIZE:-0}" = 1 ]; then
  build=$build-asan
  options=(-DPEEKORA_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_C_FLAGS_DEBUG=-O1 -g"
           "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g")
  # The build runs each test program to list its tests; a report there fails the build as it would
  # fail the test.
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S . -B "$build" -G Ninja "${options[@]}"
fi
cmake --build "$build"
