#!/usr/bin/env bash
# Builds the program, performs the install step an installer would (the data folder and a
# default config.ini, never overwriting an existing one) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target PelloraRODiver

# The folder the program reads: XDG_DATA_HOME only when it is an absolute path, as the base
# directory rules say; else the home folder's (HOME when absolute, else the account's).
case "${XDG_DATA_HOME:-}" in
  /*) data_home=$XDG_DATA_HOME ;;
  *)
    case "${HOME:-}" in
      /*) home=$HOME ;;
      *) home=$(getent passwd "$(id -u)" | cut -d: -f6) ;;
    esac
    data_home=$home/.local/share
    ;;
esac
data_dir="$data_home/ZoVIRAzovezidEr"
mkdir -p "$data_dir"
if [ ! -e "$data_dir/config.ini" ]; then
  # An empty "PUBLIC" section in UTF-16LE with its byte-order mark: every key takes its default.
  { printf '\xff\xfe'; printf '[PUBLIC]\r\n' | iconv -f UTF-8 -t UTF-16LE; } > "$data_dir/config.ini.tmp"
  mv -n "$data_dir/config.ini.tmp" "$data_dir/config.ini"
  rm -f "$data_dir/config.ini.tmp"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: starting PelloraRODiver under xvfb-run (its window is not visible)." >&2
  exec xvfb-run -a ./build/bin/PelloraRODiver "$@"
fi
exec ./build/bin/PelloraRODiver "$@"
