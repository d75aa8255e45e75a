#!/usr/bin/env bash
# scripts/test.sh with its tools stood in for: a stage that fails leaves every later stage to run,
# and the end names each stage that failed and exits non-zero.
# Usage: test-script-stages.sh <source folder>
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree with the script under test, a stand-in install step, and stand-in tools on the PATH:
# each notes its call in calls.log and fails when the case names it in FAIL.
mkdir -p "$work/tree/scripts" "$work/bin"
cp "$source_dir/scripts/test.sh" "$work/tree/scripts/test.sh"
cat >"$work/tree/scripts/install-deps.sh" <<'STUB'
echo "install" >>"$CALLS"
[[ " $FAIL " != *" install "* ]]
STUB
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
case "$*" in
  "--preset default") what=configure ;;
  "--preset tsan") what=tsan-configure ;;
  "--build --preset default"*) what=build ;;
  "--build --preset tsan"*) what=tsan-build ;;
  *) what="cmake $*" ;;
esac
echo "$what" >>"$CALLS"
if [ "$what" = tsan-build ]; then
  # Each sanitizer build notes its priority; one at the lowest is still busy when the tests end.
  nice >>"$CALLS.nice"
  [ "$(nice)" -gt "$OWN_NICE" ] && sleep 5
fi
[[ " $FAIL " != *" $what "* ]]
STUB
cat >"$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
case "$*" in
  *"--preset tsan"*) what=tsan-tests ;;
  *"-LE gui"*) what=headless ;;
  *"-L gui"*) what=windowed ;;
  *) what="ctest $*" ;;
esac
echo "$what" >>"$CALLS"
# As ctest does, each run rewrites the build's last log.
case "$*" in *"--preset default"*)
  mkdir -p build/Testing/Temporary && echo "$what" >build/Testing/Temporary/LastTest.log ;;
esac
[[ " $FAIL " != *" $what "* ]]
STUB
cat >"$work/bin/xvfb-run" <<'STUB'
#!/usr/bin/env bash
[ "$1" = "-a" ] && shift
exec "$@"
STUB
chmod +x "$work/bin/"*

failures=0
# case name | stages failed by the stand-ins | exit status expected | stages named at the end
check() {
  local name=$1 fail=$2 status=$3 named=$4
  : >"$work/calls.log"
  : >"$work/calls.log.nice"
  rm -rf "$work/tree/build"
  local output
  output=$(cd "$work/tree" && CALLS="$work/calls.log" FAIL="$fail" OWN_NICE="$(nice)" PATH="$work/bin:$PATH" \
           bash scripts/test.sh 2>&1)
  local got=$?
  local calls
  calls=$(sort -u "$work/calls.log" | tr '\n' ' ')
  local all="build configure headless install tsan-build tsan-configure tsan-tests windowed "
  local wrong=""
  [ "$got" = "$status" ] || wrong+=" exit status $got, not $status;"
  [ "$calls" = "$all" ] || wrong+=" stages run: $calls;"
  local listed
  listed=$(printf '%s\n' "$output" | sed -n '/^Stages that failed:/,$p' | sed -n 's/^  //p' | tr '\n' '|')
  [ "$listed" = "$named" ] || wrong+=" stages named: '$listed', not '$named';"
  # The sanitizer build that counts runs at the script's own priority, not the idle one's.
  [ "$(tail -n 1 "$work/calls.log.nice")" = "$(nice)" ] ||
    wrong+=" the last sanitizer build ran at priority $(tail -n 1 "$work/calls.log.nice");"
  # Each test stage's log outlives the stages after it.
  local kept
  for kept in headless windowed; do
    [ "$(cat "$work/tree/build/Testing/Temporary/LastTest-$kept.log" 2>/dev/null)" = "$kept" ] ||
      wrong+=" the $kept stage's log is not kept;"
  done
  if [ -n "$wrong" ]; then
    echo "FAIL: $name:$wrong"
    printf '%s\n' "$output" | tail -20 | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

check "every stage passes" "" 0 ""
check "a headless test fails" "headless" 1 "headless tests|"
check "a windowed test fails" "windowed" 1 "windowed tests|"
check "the build fails" "build" 1 "build|"
check "the sanitizer build fails" "tsan-build" 1 "ThreadSanitizer build|"
check "the install, the headless and the sanitizer tests fail" "install headless tsan-tests" 1 \
  "install the dependencies|headless tests|ThreadSanitizer tests|"
[ "$failures" -eq 0 ]
