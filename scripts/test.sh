#!/usr/bin/env bash
# Builds everything and runs every test, then the threaded tests again under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
jobs=$(nproc)

cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default -j "$jobs" -LE gui
# Tests with real windows get a virtual X display of their own.
xvfb-run -a ctest --preset default -L gui --no-tests=ignore

cmake --preset tsan >/dev/null
cmake --build --preset tsan -j "$jobs" --target thread_tests
ctest --preset tsan -j "$jobs"
