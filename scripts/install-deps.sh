#!/usr/bin/env bash
# Installs the Debian packages the plug-in needs to build and test (Clang with its sanitizer and
# libFuzzer runtimes, and llvm-14 for the symbolizer, for the Clang pass), and any further packages
# named as arguments (scripts/build-windows.sh names the cross compilers and Wine). Safe to run
# again.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    juce-modules-source-data
    libfftw3-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libxcb1-dev libxcb-xkb-dev libxkbcommon-dev libxkbcommon-x11-dev libcairo2-dev
    libfontconfig-dev rapidjson-dev fonts-dejavu-core
    xvfb libxcb-xtest0-dev openbox
    clang libclang-rt-14-dev llvm-14
    "$@"
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
$SUDO apt-get -o DPkg::Lock::Timeout=600 update
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y --no-install-recommends "${missing[@]}"
