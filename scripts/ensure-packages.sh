#!/usr/bin/env bash
# ensure_packages NAME...: installs the Debian packages that are missing.
ensure_packages() {
  local missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}" >&2
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
}

# What building and running the native system needs.
CV_BUILD_PACKAGES=(cmake ninja-build g++ pkg-config binutils googletest libssl-dev openssl libpng-dev libjpeg-dev libfreetype-dev fonts-dejavu-core xfonts-base fonts-urw-base35 libfontconfig-dev fontconfig)
