#!/usr/bin/env bash
# Installs, with apt-get, whatever the builds and tests need and the machine
# lacks, and says what it does. Idempotent: when everything is present it
# installs nothing. Needs root, or sudo. Changes to the machine: the i386
# architecture is added to dpkg (32-bit Wine needs it) and the packages below
# are installed with their recommended packages (Wine draws its dialogs with
# them: fonts, X extensions).
set -euo pipefail

# One group per line.
PACKAGES=(
  cmake make g++ googletest libgtest-dev   # native build and unit tests; GoogleTest's sources for the Windows tests
  nlohmann-json3-dev                       # parsing the json reports in the tests
  libexpat1-dev                            # parsing the html reports in the tests
  g++-mingw-w64-i686-posix                 # the 32-bit Windows programs
  wine wine32:i386                         # running them
  fonts-wine                               # the dialogs' MS Sans Serif and the caption buttons' Marlett
  xvfb x11-utils                           # a virtual display for the dialog tests; xdpyinfo for run.sh
  zlib1g-dev libz-mingw-w64-dev            # gzip input, natively and in trcconv.exe
  valgrind                                 # trccapture and its test
)

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for p in "${PACKAGES[@]}"; do
  installed "$p" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "Set-up: the ${#PACKAGES[@]} packages needed are installed."
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    echo "Set-up: ${#missing[@]} packages are missing (${missing[*]}); installing them needs root: run this as root, or install sudo." >&2
    exit 1
  fi
  SUDO="sudo"
  echo "Set-up: installing needs root; sudo may ask for your password."
fi

if ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "Set-up: adding the i386 architecture to dpkg, for 32-bit Wine."
  $SUDO dpkg --add-architecture i386
fi
echo "Set-up: installing ${#missing[@]} packages with apt-get: ${missing[*]}."
echo "Set-up: on a bare Debian 12 that is about 490 packages with their dependencies, 2.4 GB on disk (fewer where compilers are there); apt's progress follows."
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y "${missing[@]}"
echo "Set-up: done."
