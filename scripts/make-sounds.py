#!/usr/bin/env python3
"""Synthesizes every sound of the game into data/sounds/ as 16-bit mono WAV files.

Standard library only: each sound is a few oscillators and noise shaped by envelopes, so the
files are ours and can be made again byte for byte (the noise is seeded).
Usage: scripts/make-sounds.py [OUT_DIR]   (default: data/sounds next to this script's folder)
"""
import math
import os
import random
import struct
import sys
import wave

FX_RATE = 16000     # effects: short; 16 kHz keeps their brightness and the files small
MUSIC_RATE = 11025  # the loops are soft and low, so a lower rate keeps the files small
TAU = 2.0 * math.pi


def note(n):
    """Frequency of a note number (69 = A4 = 440 Hz)."""
    return 440.0 * 2.0 ** ((n - 69) / 12.0)


def env(t, attack, decay):
    """A click-free attack, then an exponential decay with time constant `decay`."""
    if t < 0.0:
        return 0.0
    a = min(1.0, t / attack) if attack > 0.0 else 1.0
    return a * math.exp(-t / decay)


def tone(buf, rate, start, dur, freq, amp, attack=0.004, decay=0.1, shape="sine", glide=None):
    """Adds a note to buf from `start` seconds; `glide` is the frequency it slides to by the end."""
    i0 = int(start * rate)
    n = int(dur * rate)
    phase = 0.0
    for i in range(n):
        if i0 + i >= len(buf):
            break
        t = i / rate
        f = freq if glide is None else freq + (glide - freq) * (t / dur)
        phase += TAU * f / rate
        if shape == "sine":
            s = math.sin(phase)
        elif shape == "tri":
            s = 2.0 / math.pi * math.asin(math.sin(phase))
        elif shape == "bell":  # a sine with a faint octave and twelfth: a soft glassy ring
            s = math.sin(phase) + 0.3 * math.sin(2.0 * phase) + 0.12 * math.sin(3.0 * phase)
            s /= 1.42
        elif shape == "pluck":  # bright start that mellows: the upper partial decays faster
            s = math.sin(phase) + 0.5 * math.exp(-t / (decay * 0.3)) * math.sin(2.0 * phase)
            s /= 1.5
        else:
            raise ValueError(shape)
        # The last 15 ms fade out so a note cut short does not click.
        tail = min(1.0, (n - i) / (0.015 * rate))
        buf[i0 + i] += amp * env(t, attack, decay) * tail * s


def noise(buf, rate, start, dur, amp, attack=0.002, decay=0.05, rng=None, bright=0.5, sweep=None):
    """Adds filtered noise: a one-pole low-pass whose cut-off (0..1) may sweep to `sweep`."""
    rng = rng or random.Random(1)
    i0 = int(start * rate)
    n = int(dur * rate)
    y = 0.0
    for i in range(n):
        if i0 + i >= len(buf):
            break
        t = i / rate
        k = bright if sweep is None else bright + (sweep - bright) * (t / dur)
        y += k * (rng.uniform(-1.0, 1.0) - y)
        tail = min(1.0, (n - i) / (0.005 * rate))
        buf[i0 + i] += amp * env(t, attack, decay) * tail * y


def new(seconds, rate=FX_RATE):
    return [0.0] * int(seconds * rate)


def write(out_dir, name, buf, rate, peak=0.5):
    """Normalises to `peak` of full scale (quiet on purpose) and writes name.wav."""
    top = max(1e-9, max(abs(s) for s in buf))
    gain = peak / top
    frames = b"".join(struct.pack("<h", int(round(max(-1.0, min(1.0, s * gain)) * 32767))) for s in buf)
    path = os.path.join(out_dir, name + ".wav")
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(rate)
        w.writeframes(frames)
    return path


# ---- effects ----

def gate_plus():
    b = new(0.30)
    tone(b, FX_RATE, 0.00, 0.16, note(76), 0.6, decay=0.08, shape="bell")  # E5
    tone(b, FX_RATE, 0.07, 0.23, note(83), 0.7, decay=0.10, shape="bell")  # B5
    return b


def gate_minus():
    # Minus gates and figure deaths: a soft falling "bwop" with a muffled pop.
    b = new(0.28)
    tone(b, FX_RATE, 0.0, 0.26, note(64), 0.7, decay=0.10, shape="tri", glide=note(52))
    noise(b, FX_RATE, 0.0, 0.05, 0.35, decay=0.015, bright=0.15, rng=random.Random(2))
    return b


def ring_break():
    rng = random.Random(3)
    b = new(0.40)
    noise(b, FX_RATE, 0.0, 0.35, 0.45, decay=0.07, bright=0.8, sweep=0.3, rng=rng)
    for k in range(7):  # glassy shards at scattered high pitches
        tone(b, FX_RATE, 0.012 * k, 0.2, rng.uniform(1800.0, 3600.0), 0.18, attack=0.001, decay=0.04)
    return b


def paint_gate():
    b = new(0.32)
    noise(b, FX_RATE, 0.0, 0.30, 0.5, attack=0.08, decay=0.12, bright=0.05, sweep=0.45, rng=random.Random(4))
    tone(b, FX_RATE, 0.04, 0.25, note(79), 0.25, attack=0.03, decay=0.09, glide=note(86))  # a bright tint
    return b


def turret_shot():
    b = new(0.16)
    tone(b, FX_RATE, 0.0, 0.14, 1300.0, 0.6, attack=0.001, decay=0.05, shape="tri", glide=280.0)
    noise(b, FX_RATE, 0.0, 0.03, 0.3, attack=0.0005, decay=0.008, bright=0.9, rng=random.Random(5))
    return b


def coin():
    # Short enough that a count-up, started every few frames at a rising pitch, reads as one rising sound.
    b = new(0.14)
    tone(b, FX_RATE, 0.0, 0.14, note(95), 0.6, attack=0.001, decay=0.04, shape="bell")  # B6
    tone(b, FX_RATE, 0.03, 0.11, note(100), 0.4, attack=0.001, decay=0.035)             # E7
    return b


def tower_step():
    b = new(0.10)
    tone(b, FX_RATE, 0.0, 0.10, 420.0, 0.8, attack=0.001, decay=0.025, glide=300.0)
    noise(b, FX_RATE, 0.0, 0.02, 0.2, attack=0.0005, decay=0.005, bright=0.6, rng=random.Random(6))
    return b


def block_highscore():
    b = new(0.70)
    for k, n in enumerate((84, 88, 91, 96)):  # C6 E6 G6 C7
        tone(b, FX_RATE, 0.07 * k, 0.45, note(n), 0.5, decay=0.12, shape="bell")
    noise(b, FX_RATE, 0.28, 0.4, 0.08, attack=0.02, decay=0.12, bright=0.95, rng=random.Random(7))
    return b


def fight_clash():
    # Inharmonic partials: a short metallic clang.
    b = new(0.24)
    for f, a in ((523.0, 0.5), (1377.0, 0.35), (2211.0, 0.25), (3103.0, 0.12)):
        tone(b, FX_RATE, 0.0, 0.22, f, a, attack=0.0008, decay=0.05)
    noise(b, FX_RATE, 0.0, 0.03, 0.4, attack=0.0005, decay=0.007, bright=0.9, rng=random.Random(8))
    return b


def crowd_fall():
    b = new(0.50)
    tone(b, FX_RATE, 0.0, 0.45, 95.0, 1.0, attack=0.002, decay=0.12, glide=45.0)
    noise(b, FX_RATE, 0.0, 0.25, 0.45, attack=0.001, decay=0.05, bright=0.12, rng=random.Random(9))
    return b


def city_throw():
    b = new(0.28)
    noise(b, FX_RATE, 0.0, 0.20, 0.35, attack=0.05, decay=0.08, bright=0.08, sweep=0.5, rng=random.Random(10))
    tone(b, FX_RATE, 0.0, 0.18, note(72), 0.35, attack=0.01, decay=0.08, shape="tri", glide=note(84))
    tone(b, FX_RATE, 0.18, 0.09, note(91), 0.4, attack=0.001, decay=0.03, shape="bell")  # the catch
    return b


def building_finished():
    b = new(0.95)
    for k, n in enumerate((72, 76, 79, 84)):  # C5 E5 G5 C6, then the chord rings together
        tone(b, FX_RATE, 0.08 * k, 0.85 - 0.08 * k, note(n), 0.4, decay=0.25, shape="bell")
    tone(b, FX_RATE, 0.0, 0.9, note(48), 0.35, attack=0.01, decay=0.3, shape="tri")  # C3 underneath
    noise(b, FX_RATE, 0.3, 0.6, 0.06, attack=0.05, decay=0.2, bright=0.95, rng=random.Random(11))
    return b


def button_tap():
    b = new(0.06)
    tone(b, FX_RATE, 0.0, 0.06, 1100.0, 0.7, attack=0.0008, decay=0.012, glide=900.0)
    return b


def win():
    b = new(1.05)
    for k, n in enumerate((72, 76, 79)):  # C5 E5 G5, then a held C6 over C major
        tone(b, FX_RATE, 0.12 * k, 0.2, note(n), 0.5, decay=0.1, shape="pluck")
    for n in (84, 79, 76):
        tone(b, FX_RATE, 0.36, 0.68, note(n), 0.35, attack=0.01, decay=0.3, shape="tri")
    tone(b, FX_RATE, 0.36, 0.68, note(48), 0.3, attack=0.01, decay=0.3)
    return b


def lose():
    b = new(1.05)
    for k, n in enumerate((67, 66, 65)):  # G4 F#4 F4, then a sagging E4
        tone(b, FX_RATE, 0.2 * k, 0.22, note(n), 0.5, attack=0.01, decay=0.12, shape="tri")
    tone(b, FX_RATE, 0.6, 0.44, note(64), 0.5, attack=0.01, decay=0.2, shape="tri", glide=note(62))
    return b


# ---- music loops ----

def loop_render(seconds, events, rate=MUSIC_RATE):
    """Renders (start, dur, freq, amp, kwargs) notes into a loop; what rings past the end wraps
    to the start, so the loop joins without a gap or a click."""
    n = int(seconds * rate)
    long = [0.0] * (n * 2)
    for start, dur, freq, amp, kw in events:
        tone(long, rate, start, dur, freq, amp, **kw)
    return [long[i] + long[i + n] for i in range(n)]


def music_run():
    # 4 bars at 120 bpm, C G Am F: eighth-note plucks over a quarter-note bass.
    beat = 0.5
    chords = ((60, 64, 67), (59, 62, 67), (57, 60, 64), (57, 60, 65))
    bass = (36, 43, 45, 41)
    ev = []
    for bar, (ch, root) in enumerate(zip(chords, bass)):
        t0 = bar * 4 * beat
        for q in range(4):
            ev.append((t0 + q * beat, beat, note(root), 0.5, dict(attack=0.01, decay=0.16, shape="tri")))
        pattern = (0, 1, 2, 1, 0, 2, 1, 2)
        for e, idx in enumerate(pattern):
            ev.append((t0 + e * beat / 2, 0.5, note(ch[idx] + 12), 0.22, dict(attack=0.004, decay=0.1, shape="pluck")))
    buf = loop_render(16 * beat, ev)
    # A soft off-beat shaker keeps it moving.
    rng = random.Random(20)
    for e in range(32):
        if e % 2 == 1:
            noise(buf, MUSIC_RATE, e * beat / 2, 0.06, 0.05, attack=0.002, decay=0.015, bright=0.9, rng=rng)
    return buf


def music_city():
    # 4 bars at 100 bpm, F Dm Bb C: slow pads and a bell melody, calmer than the run.
    beat = 60.0 / 100.0
    chords = ((53, 57, 60), (50, 53, 57), (46, 50, 53), (48, 52, 55))
    melody = ((72, 0), (69, 1), (67, 2), (69, 3),
              (65, 4), (69, 5), (72, 6.5),
              (70, 8), (69, 9), (65, 10), (62, 11),
              (64, 12), (67, 13), (72, 14))
    ev = []
    for bar, ch in enumerate(chords):
        for n in ch:
            ev.append((bar * 4 * beat, 4 * beat, note(n), 0.16, dict(attack=0.4, decay=1.6, shape="tri")))
        ev.append((bar * 4 * beat, 4 * beat, note(ch[0] - 12), 0.3, dict(attack=0.05, decay=1.0)))
    for n, at in melody:
        ev.append((at * beat, 1.2, note(n), 0.22, dict(attack=0.004, decay=0.35, shape="bell")))
    return loop_render(16 * beat, ev)


EFFECTS = [gate_plus, gate_minus, ring_break, paint_gate, turret_shot, coin, tower_step, block_highscore,
           fight_clash, crowd_fall, city_throw, building_finished, button_tap, win, lose]
MUSIC = [music_run, music_city]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "data", "sounds")
    os.makedirs(out_dir, exist_ok=True)
    total = 0
    for f in EFFECTS:
        total += os.path.getsize(write(out_dir, f.__name__, f(), FX_RATE, peak=0.6))
    for f in MUSIC:
        total += os.path.getsize(write(out_dir, f.__name__, f(), MUSIC_RATE, peak=0.45))
    print(f"{len(EFFECTS) + len(MUSIC)} sounds, {total // 1024} KiB in {os.path.normpath(out_dir)}")


if __name__ == "__main__":
    main()
