#!/usr/bin/env bash
# Installs every Debian package the project needs, and only what is missing.
# Safe to run again; uses sudo when not run as root.
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config clang libclang-rt-14-dev clang-format
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  # peers measured beside our own readers, benchmarks only
  libexpat1-dev libxml2-dev libpugixml-dev libmuparser-dev libpango1.0-dev
  # compression and archives
  zlib1g-dev libzip-dev
  # archive checks in the tests only: unzip -t reads every method, 7zip writes Deflate64
  unzip 7zip
  # drawing, regions, glyphs
  libcairo2-dev libpixman-1-dev libfontconfig-dev libfreetype-dev fonts-dejavu-core
  # image codecs
  libpng-dev libjpeg-dev libgif-dev
  # collation, case mapping, code pages
  libicu-dev
  # MD5
  libssl-dev
  # windows, input, selections, drag and drop
  libx11-dev libxrender-dev libxrandr-dev libxcursor-dev libxext-dev
  # the selection owners' changes (XFixes)
  libxfixes-dev
  # PNG optimisers run on save
  optipng pngquant
  # end-to-end tests in a real X server; XTEST for our peer program's input
  xvfb xauth libxtst-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
