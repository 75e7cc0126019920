#!/usr/bin/env python3
"""Writes the factory kit's demo pattern as a Standard MIDI File (format 0, channel 10):
four bars at 112 beats a minute in sixteenths, every instrument of the kit playing, with soft
and loud notes so the velocity response can be heard.

    tools/kitgen/demo-pattern.py OUTPUT.mid
"""
import struct
import sys

PPQ = 96
STEP = PPQ // 4  # a sixteenth
TEMPO_US = 60_000_000 // 112

# The kit's notes (its default note map).
BD, SD, LT, MT, HT, RS, CP, CB, CY, OH, CH, LC, MC, HC, CL, MA = (
    35, 38, 41, 45, 48, 37, 39, 56, 49, 46, 42, 43, 47, 50, 51, 52)

# One line per instrument: sixteen steps a bar, "X" loud (velocity 120), "x" soft (60),
# "o" ghost (35), "." rest. Bars 1-2 are the groove, 3 adds percussion, 4 ends on a fill.
BARS = [
    {BD: "X.....x...X.....", SD: "....X.......X..o", CH: "x.x.X.x.x.x.X.x.", OH: "..............X.",
     CY: "X...............", MA: "x.x.x.x.x.x.x.x."},
    {BD: "X.....x...X..x..", SD: "....X..o....X...", CH: "x.x.X.x.x.x.X.x.", OH: "..............X.",
     CP: "............X...", MA: "x.x.x.x.x.x.x.x."},
    {BD: "X.....x...X.....", SD: "....X.......X...", CH: "x.x.X.x.x.x.X...", OH: "..............X.",
     LC: "..x.....x..x....", MC: "......x.......x.", HC: "X...x.......x...", CL: "..X..X....X.....",
     CB: "X.......x.......", RS: "...x......x....."},
    {BD: "X.........X.....", SD: "....X...XxXX....", LT: "............X.x.", MT: "..........X.x...",
     HT: "........X.x.....", CH: "x.x.x.x.........", CP: "....X...........", CY: "..............X."},
]
VELOCITY = {"X": 120, "x": 60, "o": 35}


def variable_length(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.insert(0, (value & 0x7F) | 0x80)
        value >>= 7
    return bytes(out)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    events = []  # (tick, message bytes)
    for bar, lines in enumerate(BARS):
        for note, steps in sorted(lines.items()):
            for step, mark in enumerate(steps):
                if mark in VELOCITY:
                    tick = (bar * 16 + step) * STEP
                    events.append((tick, bytes([0x99, note, VELOCITY[mark]])))
                    events.append((tick + STEP // 2, bytes([0x89, note, 0])))
    events.sort(key=lambda e: (e[0], e[1][0] & 0xF0 == 0x90, e[1][1]))
    track = variable_length(0) + b"\xff\x51\x03" + TEMPO_US.to_bytes(3, "big")
    now = 0
    for tick, message in events:
        track += variable_length(tick - now) + message
        now = tick
    track += variable_length(len(BARS) * 16 * STEP - now) + b"\xff\x2f\x00"
    header = b"MThd" + struct.pack(">IHHH", 6, 0, 1, PPQ)
    with open(sys.argv[1], "wb") as out:
        out.write(header + b"MTrk" + struct.pack(">I", len(track)) + track)


if __name__ == "__main__":
    main()
