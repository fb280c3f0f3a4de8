#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing need.
# Safe to run again: only packages that are missing are installed.
set -euo pipefail

packages=(
  build-essential
  cmake
  clang
  libclang-rt-14-dev
  pkg-config
  libgtest-dev
  libgmock-dev
  libbenchmark-dev
  valgrind
  libbox2d-dev
  libchipmunk-dev
  libwxgtk3.2-dev
  libx11-dev
  librsvg2-common
  libuemf-dev
  libcli11-dev
  nlohmann-json3-dev
  xvfb
  xauth
  x11-utils
  xdotool
  xclip
  wmctrl
  imagemagick
  libxml2-utils
  libreoffice-draw-nogui
  python3
  python3-dev
  python3-numpy
  python3-pytest
  python3-setuptools
  python3-wheel
  python3-venv
  python3-pip
  pybind11-dev
  python3-pybind11
  python3-deap
  python3-distributed
  python3-matplotlib
  python3-tqdm
  tesseract-ocr
  tesseract-ocr-eng
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  if [ "$(id -u)" -ne 0 ]; then sudo=sudo; else sudo=; fi
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
