#!/usr/bin/python3
"""Re-creates the six table sounds in Ogg Vorbis and MP3.

Each sound is synthesised here (44.1 kHz mono), written as a temporary WAV file
and encoded with oggenc (vorbis-tools) and lame:
    /usr/bin/python3 assets/sounds/make_sounds.py

  beep   two short tones: the player's turn
  bet    a few chips put down
  card   a card dealt onto the felt
  check  two knocks on the table
  login  a rising four-note chime
  pot    a pile of chips pushed to the winner
"""

import math
import os
import random
import shutil
import struct
import subprocess
import tempfile
import wave

RATE = 44100
HERE = os.path.dirname(os.path.abspath(__file__))


def silence(seconds):
    return [0.0] * int(seconds * RATE)


def add(buf, start, samples, gain=1.0):
    i0 = int(start * RATE)
    need = i0 + len(samples)
    if need > len(buf):
        buf.extend([0.0] * (need - len(buf)))
    for i, v in enumerate(samples):
        buf[i0 + i] += v * gain
    return buf


def tone(partials, seconds, attack=0.004, decay=0.1):
    """partials: [(frequency, amplitude, decay factor)]; exponential decay."""
    n = int(seconds * RATE)
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, t / attack) if attack > 0 else 1.0
        v = 0.0
        for f, a, k in partials:
            v += a * math.sin(2 * math.pi * f * t) * math.exp(-t / (decay * k))
        out.append(v * env)
    return out


def noise(seconds, rng, low, high, attack=0.002, decay=0.02):
    """Band-limited noise burst: one-pole low-pass minus a lower one-pole low-pass."""
    n = int(seconds * RATE)
    a_hi = 1 - math.exp(-2 * math.pi * high / RATE)
    a_lo = 1 - math.exp(-2 * math.pi * low / RATE)
    y_hi = y_lo = 0.0
    out = []
    for i in range(n):
        t = i / RATE
        x = rng.uniform(-1, 1)
        y_hi += a_hi * (x - y_hi)
        y_lo += a_lo * (x - y_lo)
        env = min(1.0, t / attack) * math.exp(-t / decay)
        out.append((y_hi - y_lo) * env)
    return out


def clink(rng, size=1.0):
    """One chip striking another: inharmonic ringing plus a tick."""
    base = rng.uniform(2600, 3400) / size
    partials = [(base, 1.0, 1.0), (base * 1.47, 0.6, 0.7), (base * 2.09, 0.4, 0.5), (base * 2.76, 0.25, 0.4)]
    ring = tone(partials, 0.09, attack=0.0005, decay=0.018)
    tick = noise(0.02, rng, 2500, 9000, attack=0.0003, decay=0.003)
    return add(ring, 0, tick, 0.8)


def beep(rng):
    out = silence(0.3)
    note = [(1046.5, 1.0, 1.0), (2093.0, 0.18, 0.6)]
    add(out, 0.0, tone(note, 0.11, attack=0.005, decay=0.06))
    add(out, 0.14, tone(note, 0.14, attack=0.005, decay=0.07))
    return out


def bet(rng):
    out = silence(0.25)
    t = 0.0
    for k in range(4):
        add(out, t, clink(rng), rng.uniform(0.6, 1.0) * (1 - 0.12 * k))
        t += rng.uniform(0.035, 0.055)
    return out


def card(rng):
    out = silence(0.14)
    add(out, 0.0, noise(0.08, rng, 1200, 7000, attack=0.004, decay=0.018), 1.0)
    add(out, 0.045, noise(0.06, rng, 300, 2500, attack=0.001, decay=0.012), 0.8)
    return out


def check(rng):
    out = silence(0.32)
    for start, gain in ((0.0, 1.0), (0.13, 0.85)):
        knock = tone([(165, 1.0, 1.0), (330, 0.35, 0.5), (95, 0.5, 1.4)], 0.12, attack=0.001, decay=0.028)
        add(out, start, knock, gain)
        add(out, start, noise(0.03, rng, 400, 3000, attack=0.0005, decay=0.004), gain * 0.6)
    return out


def login(rng):
    out = silence(1.1)
    for k, f in enumerate((523.25, 659.25, 783.99, 1046.5)):
        bell = tone([(f, 1.0, 1.0), (f * 2, 0.35, 0.6), (f * 3.01, 0.12, 0.4)], 0.8, attack=0.004, decay=0.22)
        add(out, k * 0.09, bell, 0.8)
    return out


def pot(rng):
    out = silence(0.7)
    add(out, 0.0, noise(0.5, rng, 200, 2200, attack=0.08, decay=0.18), 0.35)
    t = 0.02
    while t < 0.5:
        add(out, t, clink(rng, size=rng.uniform(0.9, 1.15)), rng.uniform(0.3, 0.8) * (1 - t))
        t += rng.uniform(0.018, 0.05)
    return out


SOUNDS = {"beep": beep, "bet": bet, "card": card, "check": check, "login": login, "pot": pot}


def write_wav(path, samples):
    peak = max(1e-9, max(abs(v) for v in samples))
    scale = 0.89 / peak  # about -1 dBFS
    fade = int(0.005 * RATE)
    frames = bytearray()
    for i, v in enumerate(samples):
        if i >= len(samples) - fade:
            v *= (len(samples) - i) / fade
        frames += struct.pack("<h", int(max(-1.0, min(1.0, v * scale)) * 32767))
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(bytes(frames))


def main():
    for tool in ("oggenc", "lame"):
        if not shutil.which(tool):
            raise SystemExit(f"{tool} not found (install vorbis-tools and lame)")
    with tempfile.TemporaryDirectory() as tmp:
        for seed, (name, make) in enumerate(SOUNDS.items()):
            wav = os.path.join(tmp, name + ".wav")
            write_wav(wav, make(random.Random(7031 + seed)))
            subprocess.run(["oggenc", "-Q", "-q", "4", "--serial", str(7031 + seed), "-o",
                            os.path.join(HERE, name + ".ogg"), wav], check=True)
            subprocess.run(["lame", "--quiet", "-m", "m", "-b", "96", wav, os.path.join(HERE, name + ".mp3")],
                           check=True)
    total = sum(os.path.getsize(os.path.join(HERE, f)) for f in os.listdir(HERE) if f.endswith((".ogg", ".mp3")))
    print(f"{len(SOUNDS) * 2} sounds, {total / 1024:.0f} KiB")


if __name__ == "__main__":
    main()
