#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Does nothing when they are present.
set -euo pipefail

packages=(
  build-essential cmake mold ninja-build pkg-config
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libavcodec-dev libavformat-dev libavfilter-dev libavdevice-dev libswscale-dev libswresample-dev
  libmediainfo-dev ffmpeg mediainfo
  libglib2.0-dev libjsoncpp-dev libcurl4-gnutls-dev libgnutls28-dev libboost-regex-dev
  python3 openssl
  python3-img2pdf python3-pil
  libgs-dev ghostscript libpoppler-cpp-dev libpoppler-private-dev poppler-utils qpdf libopenjp2-7-dev
  libjpeg-dev libpixman-1-dev libpng-dev zlib1g-dev poppler-data
  libpugixml-dev
  libgtk-3-dev fonts-noto-cjk xvfb xauth libxtst-dev libxi-dev libxrandr-dev
  fusefat dosfstools time tzdata
  openbox mutter xwayland dbus-daemon
  libwebkit2gtk-4.1-dev
  imagemagick libmagick++-dev
  libopenjp2-tools libjpeg-turbo-progs
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
