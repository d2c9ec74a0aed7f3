#!/usr/bin/env bash
# Installs, with apt-get, whatever the builds and tests need and the machine
# lacks. Idempotent: when everything is present it installs nothing.
# Recommended packages come along: Wine draws its dialogs with them (fonts,
# X extensions).
set -euo pipefail

PACKAGES=(
  cmake make g++ googletest libgtest-dev libbenchmark-dev   # native build and unit tests
  nlohmann-json3-dev                                        # parsing the json reports in the tests
  libexpat1-dev                                             # parsing the html reports in the tests
  mingw-w64 g++-mingw-w64-i686-posix                        # the 32-bit Windows programs
  wine wine32:i386                                          # running them
  xvfb xdotool x11-utils                                    # a virtual display for the dialog
)

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq "${missing[@]}" >/dev/null
