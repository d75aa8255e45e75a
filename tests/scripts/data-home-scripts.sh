#!/usr/bin/env bash
# scripts/run.sh and the README's hand-off example write where the program reads: under
# XDG_DATA_HOME when it is an absolute path, else under ~/.local/share (a relative XDG_DATA_HOME
# is ignored, as the program ignores it).
# Usage: data-home-scripts.sh <source folder>
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A tree with run.sh, a stand-in install step and program, and a stand-in cmake on the PATH.
mkdir -p "$work/tree/scripts" "$work/tree/build/bin" "$work/bin"
cp "$source_dir/scripts/run.sh" "$work/tree/scripts/run.sh"
echo 'exit 0' >"$work/tree/scripts/install-deps.sh"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/bin/cmake"
printf '#!/usr/bin/env bash\nexit 0\n' >"$work/tree/build/bin/PelloraRODiver"
chmod +x "$work/bin/cmake" "$work/tree/build/bin/PelloraRODiver"
# The README's example, as a user pastes it into a shell in the source folder.
sed -n '/to hand over every PDF in/,/^      build\/bin\/PelloraRODiver compresspdf files.lst/p' "$source_dir/README.md" |
  sed -n 's/^      //p' >"$work/example.sh"
if ! grep -q 'files.lst' "$work/example.sh"; then
  echo "FAIL: the README's hand-off example was not found"
  exit 1
fi

failures=0
# case name | XDG_DATA_HOME ("-" unset) | where the program reads its data folder, under $work
check() {
  local name=$1 xdg=$2 want=$3
  rm -rf "$work/home" "$work/xdg" "$work/tree/rel"
  mkdir -p "$work/home/Documents"
  : >"$work/home/Documents/a.pdf"
  local env=(HOME="$work/home" PATH="$work/bin:$PATH" DISPLAY=:99)
  [ "$xdg" = "-" ] || env+=(XDG_DATA_HOME="$xdg")
  local wrong=""
  (cd "$work/tree" && env -u XDG_DATA_HOME "${env[@]}" bash scripts/run.sh >/dev/null 2>&1) ||
    wrong+=" run.sh failed;"
  [ -f "$work/$want/ZoVIRAzovezidEr/config.ini" ] || wrong+=" run.sh made no config.ini in $want;"
  (cd "$work/tree" && env -u XDG_DATA_HOME "${env[@]}" bash "$work/example.sh" >/dev/null 2>&1) ||
    wrong+=" the example failed;"
  [ -s "$work/$want/ZoVIRAzovezidEr/temp/files.lst" ] || wrong+=" the example wrote no list in $want;"
  if [ -n "$wrong" ]; then
    echo "FAIL: $name:$wrong"
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

check "XDG_DATA_HOME unset" - home/.local/share
check "XDG_DATA_HOME absolute" "$work/xdg" xdg
check "XDG_DATA_HOME relative, which the program ignores" rel home/.local/share
[ "$failures" -eq 0 ]
