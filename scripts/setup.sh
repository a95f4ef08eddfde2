#!/usr/bin/env bash
# Installs what the build, the tests and the programs need, when it is missing.
set -euo pipefail

packages=(
  g++ cmake ninja-build pkg-config
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  libsqlite3-dev libpng-dev zlib1g-dev libcairo2-dev liblzma-dev
  qt6-base-dev qt6-base-dev-tools fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  ffmpeg
  time
  dpkg-dev lintian
  libgnome-desktop-4-dev bubblewrap libglib2.0-bin
  tumbler dbus dbus-daemon
  ffmpegthumbnailer
  libgdk-pixbuf2.0-bin
  libkf5kio-dev kio-extras ffmpegthumbs
  xvfb xauth xdotool python3-xlib
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
