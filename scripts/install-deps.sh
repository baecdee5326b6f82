#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the program need.
set -euo pipefail
PACKAGES=(g++ cmake ninja-build pkg-config ccache git python3 attr
  libgtest-dev libgmock-dev libbenchmark-dev
  libgumbo-dev liblitehtml-dev libsqlite3-dev libpugixml-dev libcurl4-openssl-dev libpcre2-dev
  libcairo2-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  chromium nlohmann-json3-dev fonts-liberation2 fonts-noto-core libuchardet-dev libcpp-httplib-dev libboost-dev
  help2man dpkg-dev nodejs poppler-utils
  libhyphen-dev hyphen-en-us hyphen-de hyphen-fr hyphen-es hyphen-it hyphen-nl hyphen-pt-pt)
missing=()
for p in "${PACKAGES[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${missing[@]}"
fi
