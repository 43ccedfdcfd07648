#!/usr/bin/env bash
# Installs the build dependencies, builds the plug-in in Release and installs the bundle into
# the per-user VST 3 folder (~/.vst3). BUILD_DIR and VST3_DIR may override the locations.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/release}"
dest="${VST3_DIR:-$HOME/.vst3}"

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DORBISAN_BUILD_TESTS=OFF -DORBISAN_BUILD_BENCH=OFF
cmake --build "$build"

bundle="$build/VQ_OrbisanLight.vst3"
if [ ! -d "$bundle" ]; then
    echo "The build made no bundle at $bundle" >&2
    exit 1
fi
mkdir -p "$dest"
rm -rf "$dest/VQ_OrbisanLight.vst3"
cp -R "$bundle" "$dest/"
echo "Installed the plug-in to $dest/VQ_OrbisanLight.vst3"
