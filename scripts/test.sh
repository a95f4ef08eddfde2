#!/usr/bin/env bash
# Setup, configure, build, then every test; then the whole suite a second time, built with
# AddressSanitizer and UndefinedBehaviorSanitizer in ${BUILD_DIR:-build}-asan (scripts/build.sh
# with SANITIZE=1), where any sanitizer report fails its test. SANITIZE_PASS=0 skips that pass.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j2

if [ "${SANITIZE_PASS:-1}" != 0 ]; then
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:check_initialization_order=1:strict_init_order=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  SANITIZE=1 scripts/build.sh
  ctest --test-dir "${BUILD_DIR:-build}-asan" --output-on-failure -j2
fi
