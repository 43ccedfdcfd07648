#!/usr/bin/env bash
# Loads the plug-in in a real host: Ardour 7 (Debian's ardour package), run headless through its
# Lua session tool on the dummy audio back end. Ardour's own VST 3 scanner indexes the bundle;
# then, each step in a fresh Ardour process:
#   - the latency Ardour is told at each sample-rate family, before the engine processes anything;
#   - parameters set, processed, saved with the session and reloaded;
#   - a 1 kHz sine, the same on both channels, rendered through the plug-in with Ardour's
#     command-line exporter (the output must be finite, unclipped and widened), and again with the
#     plug-in's Bypass on (the output must be the dry, still-mono signal), and again on a mono
#     track (one channel in, the plug-in's two out, widened). --no-render skips these.
# Ardour 7.3's AVX-512F buffer-mixing routine writes past the end of the exporter's buffers (fixed
# in Ardour 8.5), which at times aborts an export with a corrupted heap, with or without a plug-in;
# on processors with AVX-512F, Ardour's own ARDOUR_FPU_FLAGS keeps it to its AVX and FMA routines.
# Every Ardour tool runs under a time limit, so a host that hangs fails the check instead of
# stalling it.
# Ardour's settings, caches and plug-in folder live in a temporary HOME, apart from the user's.
# BUILD_DIR names the build tree (default build/test, which scripts/test.sh makes).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
here="$root/tests/host"
build="${BUILD_DIR:-$root/build/test}"
render=1
for arg in "$@"; do
    case "$arg" in
        --no-render) render=0 ;;
        *) echo "usage: $0 [--no-render]" >&2; exit 2 ;;
    esac
done

"$root/scripts/install-deps.sh" ardour

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --target VQ_OrbisanLight

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
unset XDG_CONFIG_HOME XDG_CACHE_HOME XDG_DATA_HOME
mkdir -p "$HOME/.vst3"
cp -R "$build/VQ_OrbisanLight.vst3" "$HOME/.vst3/"
# Ardour trusts its scan cache only when the cache is newer than the bundle, to the second.
find "$HOME/.vst3" -exec touch -d '1 minute ago' {} +

# Ardour's FPU flags (libs/pbd/fpu.h) replace what it detects: 0x5f is flush-to-zero,
# denormals-are-zero, SSE, SSE2, AVX and FMA, without AVX-512F (0x80).
if grep -qw avx512f /proc/cpuinfo; then
    export ARDOUR_FPU_FLAGS=95
fi

# Runs an Ardour tool with a time limit (seconds): a hang is reported as one.
limit() {
    local seconds="$1"
    shift
    local status=0
    timeout --kill-after=10 "$seconds" "$@" || status=$?
    if [ "$status" = 124 ] || [ "$status" = 137 ]; then
        echo "Ardour check: '$*' did not finish within $seconds s" >&2
    fi
    return "$status"
}

echo "== Ardour's VST 3 scanner"
limit 120 env LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner \
    -f "$HOME/.vst3/VQ_OrbisanLight.vst3"

# Runs one step of ardour-session.lua in Ardour's Lua tool with the given settings; Ardour's own
# chatter is shown only when the step fails.
step() {
    local log="$work/lua.log"
    if ! limit 180 env "$@" ardour7-lua "$here/ardour-session.lua" >"$log" 2>&1 ||
        grep -q "^FAIL:\|^Error:" "$log"; then
        cat "$log"
        echo "Ardour check failed in step: $*" >&2
        exit 1
    fi
    grep -v "^\[WARNING\]\|^Butler\|dispatch of call slot" "$log" || true
}
measure() { step ORB_STEP=measure "$@"; }

echo "== latency"
for pair in 44100:2047 48000:2047 88200:3327 96000:3327 176400:5887 192000:5887; do
    step ORB_STEP=latency ORB_SESSION="$work/latency-${pair%%:*}" ORB_RATE="${pair%%:*}" ORB_LATENCY="${pair##*:}"
done

echo "== state"
step ORB_STEP=save ORB_SESSION="$work/state"
step ORB_STEP=reload ORB_SESSION="$work/state"

# Ardour exports a session's range; a Lua script cannot set one in this version, so it is written
# into the saved session: 3 s from the start (the superclock runs at 282240000 per second).
render() {
    local name="$1"
    shift
    local session="$work/$name"
    step ORB_STEP=render ORB_SESSION="$session" "$@"
    sed -i 's|<Locations/>|<Locations><Location id="1" name="session" start="a0" end="a846720000" flags="IsSessionRange" locked="0" timestamp="1" cue="0"/></Locations>|' \
        "$session/$name.ardour"
    grep -q 'flags="IsSessionRange"' "$session/$name.ardour" \
        || { echo "Ardour check failed: no session range in $name.ardour" >&2; exit 1; }
    limit 180 ardour7-export -b float -o "$work/$name.wav" "$session" "$name" >"$work/export.log" 2>&1 \
        || { cat "$work/export.log"; echo "Ardour check failed: export of $name" >&2; exit 1; }
}

if [ "$render" = 1 ]; then
    echo "== audio"
    render widened
    measure ORB_WAV="$work/widened.wav" ORB_SKIP=0.5 ORB_MIN_SIDE=-20
    render bypassed ORB_BYPASS=1
    measure ORB_WAV="$work/bypassed.wav" ORB_SKIP=0.5 ORB_MAX_SIDE=-100
    render mono ORB_INPUTS=1
    measure ORB_WAV="$work/mono.wav" ORB_SKIP=0.5 ORB_MIN_SIDE=-20
fi

echo "Ardour check passed"
