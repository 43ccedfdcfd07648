#!/usr/bin/env bash
# Builds the fuzz targets with Clang under libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (in build/fuzz), then runs them side by side, each for a bounded
# time from a copy of its seed corpus in fuzz/corpus/. A crash, a failed check, a leak, a
# time-out or running out of memory fails the run and prints the input that caused it, as hex
# and as base64.
#
#   scripts/fuzz.sh [--seconds=N] [TARGET...]    N seconds per target (default 60); every
#                                                target when none is named
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
seconds=60
targets=()
for arg in "$@"; do
    case "$arg" in
        --seconds=*) seconds="${arg#--seconds=}" ;;
        -*) echo "usage: $0 [--seconds=N] [TARGET...]" >&2; exit 2 ;;
        *) targets+=("$arg") ;;
    esac
done

"$root/scripts/install-deps.sh"

build="${BUILD_DIR:-$root/build/fuzz}"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DORBISAN_SANITIZE=fuzzer -DORBISAN_BUILD_TESTS=OFF -DORBISAN_BUILD_BENCH=OFF
cmake --build "$build" --target fuzz_targets -j"$(nproc)"

# Each line of the list: target name, seed corpus folder.
declare -A corpus=()
known=()
while read -r name folder; do
    corpus[$name]="$folder"
    known+=("$name")
done < "$build/fuzz/targets.txt"
[ ${#targets[@]} -eq 0 ] && targets=("${known[@]}")
for name in "${targets[@]}"; do
    if [ -z "${corpus[$name]:-}" ]; then
        echo "unknown fuzz target '$name'; known: ${known[*]}" >&2
        exit 2
    fi
done

if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && [ -x /usr/lib/llvm-14/bin/llvm-symbolizer ]; then
    export ASAN_SYMBOLIZER_PATH=/usr/lib/llvm-14/bin/llvm-symbolizer
fi
export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# Each target runs on one core; they are reported in order when all are done.
declare -A pids=()
for name in "${targets[@]}"; do
    # A copy of the seeds: libFuzzer adds the inputs it finds to its first corpus folder.
    work="$build/runs/$name"
    rm -rf "$work"
    mkdir -p "$work/corpus" "$work/artifacts"
    cp -R "${corpus[$name]}/." "$work/corpus/"
    echo "== fuzz $name: ${seconds} s from $(ls "$work/corpus" | wc -l) seeds"
    "$build/fuzz/fuzz_$name" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$work/artifacts/" "$work/corpus" > "$work/log" 2>&1 &
    pids[$name]=$!
done

passed=0
failed=()
for name in "${targets[@]}"; do
    work="$build/runs/$name"
    if wait "${pids[$name]}"; then
        echo "== fuzz $name passed:"
        grep -E '^(#[0-9]+[[:space:]]+DONE|stat::(number_of_executed_units|average_exec_per_sec|new_units_added))' \
            "$work/log" || true
        passed=$((passed + 1))
    else
        echo "!! fuzz $name FAILED; the end of its log ($work/log):"
        tail -n 80 "$work/log"
        for input in "$work"/artifacts/*; do
            [ -f "$input" ] || continue
            echo "!! input $(basename "$input"), $(stat -c %s "$input") bytes, hex:"
            od -A d -t x1 -v "$input"
            echo "!! the same as base64:"
            base64 -w 0 "$input"
            echo
        done
        echo "!! replay it with: $build/fuzz/fuzz_$name FILE"
        failed+=("$name")
    fi
done

[ ${#failed[@]} -eq 0 ] || echo "failed fuzz targets: ${failed[*]}"
echo "fuzz: $passed passed, ${#failed[@]} failed"
[ ${#failed[@]} -eq 0 ]
