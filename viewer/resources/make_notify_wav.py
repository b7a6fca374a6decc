#!/usr/bin/env python3
"""Writes notify.wav, the viewer's call-back chime: two short rising tones with a soft attack
and decay, 16-bit mono at 22050 Hz, about a third of a second. Our own sound, made from
numbers only, so it can be rebuilt byte for byte:

    python3 viewer/resources/make_notify_wav.py viewer/resources/notify.wav
"""
import math
import struct
import sys
import wave

RATE = 22050
NOTES = ((880.0, 0.14), (1318.5, 0.20))  # A5 then E6, seconds each
PEAK = 0.45 * 32767


def note(freq, seconds):
    count = int(RATE * seconds)
    attack = int(RATE * 0.01)
    for i in range(count):
        t = i / RATE
        envelope = min(1.0, i / attack) * math.exp(-5.0 * t / seconds)
        # A touch of the octave makes it a chime rather than a beep.
        sample = math.sin(2 * math.pi * freq * t) + 0.25 * math.sin(4 * math.pi * freq * t)
        yield int(round(PEAK * envelope * sample / 1.25))


def main(path):
    frames = bytearray()
    for freq, seconds in NOTES:
        for s in note(freq, seconds):
            frames += struct.pack("<h", s)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(bytes(frames))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "notify.wav")
