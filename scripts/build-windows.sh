#!/usr/bin/env bash
# Cross-builds the Windows x64 bundle with mingw-w64 and runs the test suite under Wine:
#  1. installs the Debian packages (those of install-deps.sh, mingw-w64's posix compilers, Wine);
#  2. cross-builds a static FFTW 3 (double precision) from Debian's source package, once: it is
#     kept in build/windows-deps and later runs skip this step;
#  3. builds the plug-in and its tests in build/windows (Release);
#  4. checks that the module exports exactly GetPluginFactory, InitDll and ExitDll and imports
#     Windows' own DLLs only;
#  5. runs every test program under Wine, in a temporary Wine prefix;
#  6. runs the Linux and the Windows module on the same fixed input and checks that their outputs
#     are bit-identical (the Linux build is build/test, which scripts/test.sh makes; only its
#     render tool is built).
# The bundle is left in build/windows/VQ_OrbisanLight.vst3. BUILD_DIR, WINDOWS_DEPS_DIR and
# LINUX_BUILD_DIR may override the three folders.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${BUILD_DIR:-$root/build/windows}"
deps="${WINDOWS_DEPS_DIR:-$root/build/windows-deps}"
linux_build="${LINUX_BUILD_DIR:-$root/build/test}"
triple=x86_64-w64-mingw32
jobs="$(nproc)"

step_start=$SECONDS
step() {
    echo "== $* (at $((SECONDS - step_start)) s)"
}

step "Debian packages"
"$root/scripts/install-deps.sh" g++-mingw-w64-x86-64-posix wine wine64

# FFTW 3 for mingw-w64: Debian builds it for Linux only, but its source package is at hand.
# apt reads a private deb-src list into a private state folder, so the system's apt state stays
# as it is. Configured as Debian configures its double-precision library (SSE2 and AVX kernels,
# chosen at run time), static, without the Fortran wrappers. GCC cannot align the stack to the
# 32 bytes of AVX values on Windows, so every aligned vector move is assembled as an unaligned
# one.
fftw_prefix="$deps/fftw3"
if [ ! -f "$fftw_prefix/.complete" ]; then
    step "FFTW 3 for Windows x64, from Debian's source package"
    work="$deps/fftw3-build"
    rm -rf "$work" "$fftw_prefix"
    mkdir -p "$work/apt/sources.list.d" "$work/apt/lists/partial" "$work/source"
    cat >"$work/apt/sources.list.d/debian-source.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
    apt_private=(
        -o "Dir::Etc::SourceParts=$work/apt/sources.list.d"
        -o "Dir::Etc::SourceList=$work/apt/none.list"
        -o "Dir::State::Lists=$work/apt/lists"
        -o "Dir::Cache::pkgcache=" -o "Dir::Cache::srcpkgcache="
        -o "APT::Sandbox::User=root" # the download goes into a folder of ours
    )
    apt-get "${apt_private[@]}" -qq update
    (cd "$work/source" && apt-get "${apt_private[@]}" -qq source --download-only fftw3)
    tar -xzf "$work"/source/fftw3_*.orig.tar.gz -C "$work/source"
    src="$(find "$work/source" -mindepth 1 -maxdepth 1 -type d -name 'fftw-*')"
    (
        cd "$src"
        ./configure --quiet --host="$triple" CC="$triple-gcc-posix" \
            CFLAGS="-O2 -Wa,-muse-unaligned-vector-move" --prefix="$fftw_prefix" \
            --enable-static --disable-shared --disable-fortran --disable-doc \
            --enable-sse2 --enable-avx --with-our-malloc
        make -s -j"$jobs" >/dev/null
        make -s install >/dev/null
    )
    touch "$fftw_prefix/.complete"
    rm -rf "$work"
fi

step "Windows build in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw64.cmake" \
      -DORBISAN_FFTW3_PREFIX="$fftw_prefix"
cmake --build "$build" -j"$jobs"

step "The module's exports and imports"
dll="$build/VQ_OrbisanLight.vst3/Contents/x86_64-win/VQ_OrbisanLight.vst3"
dump="$("$triple-objdump" -p "$dll")"
exports="$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" |
           awk '/^[ \t]*\[ *[0-9]+\]/ {print $NF}' | sort | tr '\n' ' ')"
if [ "$exports" != "ExitDll GetPluginFactory InitDll " ]; then
    echo "The module exports '$exports' instead of ExitDll, GetPluginFactory and InitDll" >&2
    exit 1
fi
# Windows' own DLLs: no runtime DLL of the compiler (libstdc++, libgcc, winpthread) may be needed.
system_dlls=(kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
             comdlg32.dll ntdll.dll msvcrt.dll ucrtbase.dll)
imports="$(awk '/DLL Name:/ {print tolower($3)}' <<<"$dump" | sort -u)"
for name in $imports; do
    if [[ " ${system_dlls[*]} " != *" $name "* && "$name" != api-ms-win-* ]]; then
        echo "The module imports $name, which Windows does not provide" >&2
        exit 1
    fi
done
echo "exports: $exports"
echo "imports: $(tr '\n' ' ' <<<"$imports")"

step "Tests under Wine"
WINEPREFIX="$(mktemp -d "${TMPDIR:-/tmp}/orbisan-wine.XXXXXX")"
export WINEPREFIX
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=" # no .NET or HTML engine installers
outputs="$(mktemp -d "${TMPDIR:-/tmp}/orbisan-outputs.XXXXXX")"
cleanup() {
    wineserver -k 2>/dev/null || true
    rm -rf "$WINEPREFIX" "$outputs"
}
trap cleanup EXIT
wineboot --init 2>/dev/null
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$jobs"

step "The Windows module's output against the Linux module's"
if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$linux_build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$linux_build" -j"$jobs" --target module_render
render="$linux_build/tests/module/module_render"
"$render" "$outputs/linux.f64"
wine "$build/tests/module/module_render.exe" "$(winepath -w "$outputs/windows.f64")"
"$render" --compare "$outputs/linux.f64" "$outputs/windows.f64"

step "Done: the bundle is $build/VQ_OrbisanLight.vst3"
