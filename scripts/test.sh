#!/usr/bin/env bash
# Builds everything and runs every test, then the threaded tests again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"

# The ThreadSanitizer build takes what the tests leave idle (the windowed ones mostly wait), at
# the lowest priority so that it never slows them.
cmake --preset tsan >/dev/null
nice -n 19 cmake --build --preset tsan -j "$jobs" --target thread_tests >build-tsan/build.log 2>&1 &
tsan_build=$!
trap 'kill "$tsan_build" 2>/dev/null || true' EXIT

ctest --preset default -j "$jobs" -LE gui
# Tests with real windows get a virtual X display of their own.
xvfb-run -a ctest --preset default -L gui --no-tests=ignore

if ! wait "$tsan_build"; then
  cat build-tsan/build.log
  exit 1
fi
ctest --preset tsan -j "$jobs"
