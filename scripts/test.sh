#!/usr/bin/env bash
# Installs the build dependencies, builds everything (plug-in, tests, benchmarks) and runs every
# test. With --sanitize=address or --sanitize=thread the build uses those sanitizers instead;
# with --clang it is built with Clang instead of the default compiler (in build/...-clang).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
sanitize=""
suffix=""
for arg in "$@"; do
    case "$arg" in
        --sanitize=*) sanitize="${arg#--sanitize=}" ;;
        --clang) suffix="-clang"; export CC=clang CXX=clang++ ;;
        *) echo "usage: $0 [--sanitize=address|thread] [--clang]" >&2; exit 2 ;;
    esac
done

"$root/scripts/install-deps.sh"

if [ -z "$sanitize" ]; then
    build="${BUILD_DIR:-$root/build/test$suffix}"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
else
    build="${BUILD_DIR:-$root/build/test-$sanitize$suffix}"
    # Benchmarks mean nothing under a sanitizer; the thread pass only needs the tests that use threads.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DORBISAN_SANITIZE="$sanitize" -DORBISAN_BUILD_BENCH=OFF
fi
cmake --build "$build" -j"$(nproc)"

# The suppression files name system libraries only (see their comments).
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:suppressions=$root/scripts/sanitizers/asan.supp"
export LSAN_OPTIONS="suppressions=$root/scripts/sanitizers/lsan.supp"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
label_args=()
if [ "$sanitize" = "thread" ]; then
    label_args=(-L threads)
fi
ctest --test-dir "$build" --output-on-failure --no-tests=error -j"$(nproc)" "${label_args[@]}"
