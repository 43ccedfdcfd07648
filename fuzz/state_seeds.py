#!/usr/bin/env python3
"""Writes the seed corpus of the state stream's fuzz targets into corpus/state/.

Run by hand after a change of the stream; the files are committed. Stream (little-endian):
uint64 header, eight float64 values by parameter id (0 Mix, 1 Shift Bypass, 2 Delay, 3..7 no
parameter), int32 bypass word.
"""
import os
import struct

DEFAULTS = [0.5, 0.0, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0]


def state(values=DEFAULTS, bypass=0, header=0):
    return struct.pack("<Q8di", header, *values, bypass)


SEEDS = {
    "default": state(),
    "bypass-on": state(bypass=1),
    "extremes": state([1.0, 1.0, 1.0, 0, 0, 0, 0, 0], bypass=2),
    "zeros": state([0.0] * 8),
    "out-of-range": state([1.7, -3.0, 1e300, 0.25, -1.0, 7.0, 1e-310, 42.0], bypass=-1),
    "non-finite": state([float("nan"), float("inf"), float("-inf"), float("nan"), 0, 0, 0, 0],
                        header=0xFFFFFFFFFFFFFFFF),
    "short-5": state()[:5],
    "short-20": state()[:20],
    "short-72": state()[:72],
    "short-44-ones": state([1.0] * 8, bypass=1)[:44],
    "short-75-ones": state([1.0] * 8, bypass=1)[:75],
    "long-100": state() + b"\xaa" * 24,
}

if __name__ == "__main__":
    folder = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "state")
    os.makedirs(folder, exist_ok=True)
    for name, data in SEEDS.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
