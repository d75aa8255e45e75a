#!/usr/bin/env bash
# Builds everything and runs every test, then the threaded tests again under ThreadSanitizer.
# A stage that fails does not stop the others: each runs whatever the earlier ones left, and the
# end names every stage that failed (and exits with 1).
set -uo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
failed=()

# Runs one stage; its failure is noted for the end.
stage() {
  local name=$1
  shift
  echo "=== $name" >&2
  if ! "$@"; then
    echo "=== $name: FAILED" >&2
    failed+=("$name")
  fi
}

stage "install the dependencies" bash scripts/install-deps.sh
stage "configure" cmake --preset default >/dev/null
stage "build" cmake --build --preset default -j "$jobs"

# The ThreadSanitizer build takes what the tests leave idle (the windowed ones mostly wait), at
# the lowest priority so that it never slows them. It runs in a process group of its own, so that
# it can be ended whole.
tsan_build_cmd='cmake --preset tsan && cmake --build --preset tsan -j "$0" --target thread_tests'
mkdir -p build-tsan
setsid nice -n 19 bash -c "$tsan_build_cmd" "$jobs" >build-tsan/build.log 2>&1 &
tsan_build=$!
trap 'kill -- -"$tsan_build" 2>/dev/null || true' EXIT

# Each ctest run rewrites LastTest.log: a stage keeps its own copy, also when it fails.
keep_log() {
  local name=$1
  shift
  local status=0
  "$@" || status=$?
  cp build/Testing/Temporary/LastTest.log "build/Testing/Temporary/LastTest-$name.log" 2>/dev/null || true
  return "$status"
}

stage "headless tests" keep_log headless ctest --preset default -j "$jobs" -LE gui
# Tests with real windows get a virtual X display of their own.
stage "windowed tests" keep_log windowed xvfb-run -a ctest --preset default -L gui --no-tests=ignore

# Once the tests are done, what the idle build has not reached is built at normal priority: beside
# another busy program (a second build, say) a build at the lowest priority hardly moves.
build_tsan() {
  kill -- -"$tsan_build" 2>/dev/null
  wait "$tsan_build"
  bash -c "$tsan_build_cmd" "$jobs" >>build-tsan/build.log 2>&1 && return 0
  cat build-tsan/build.log
  return 1
}
stage "ThreadSanitizer build" build_tsan
stage "ThreadSanitizer tests" ctest --preset tsan -j "$jobs"

if [ ${#failed[@]} -ne 0 ]; then
  echo "Stages that failed:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "Every stage passed." >&2
