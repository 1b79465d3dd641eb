#!/usr/bin/python3
"""Checks that the steps of every chart fall on the music: reads each pack's .ssc file on
its own terms (OFFSET, BPMS, STOPS and the NOTES rows), turns every step into a time in the
music, decodes the music file as the game's decoders do, detects the onsets of the audio
(spectral flux peaks), and measures each step's distance to the nearest onset.

    content/tools/check_sync.py [PM00k ...]

For each step the strongest attack within 60 ms is taken (the detector's own lag, measured
on drum hits at known times, is taken off). Prints one line per chart (-v: every step off
by more than 5 ms) and exits non-zero when a chart's median distance exceeds 6 ms or fewer
than 90% of its steps are within 20 ms. Steps whose strongest attack is under twice the
music's typical flux are counted as weak (a lead note under a loud pad, say)."""
import os
import re
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "..", "assets", "src", "audio"))
import digests  # noqa: E402
import synth  # noqa: E402

HOP = 32
FLAGS = []
WINDOW = 0.06  # seconds searched on each side of a step: less than a 16th at 172 BPM
FFT = 1024


def tag(text, key):
    m = re.search("#" + key + ":([^;]*);", text)
    return m.group(1) if m else None


def pairs(value):
    out = []
    for piece in (value or "").replace("\r", "").replace("\n", "").split(","):
        if "=" in piece:
            b, v = piece.split("=")[:2]
            out.append((float(b), float(v)))
    return out


def beat_time(beat, offset, bpms, stops):
    t = -offset
    for i, (b0, bpm) in enumerate(bpms):
        b1 = bpms[i + 1][0] if i + 1 < len(bpms) else float("inf")
        if beat <= b0:
            break
        t += (min(beat, b1) - b0) * 60.0 / bpm
    return t + sum(sec for b, sec in stops if b < beat - 1e-9)


def chart_steps(section):
    """Beats of the rows that hold a tap, a hold or roll head, or a hold end."""
    notes = tag(section, "NOTES")
    beats = []
    for m, measure in enumerate(notes.split(",")):
        rows = [r.strip() for r in measure.split("\n")]
        rows = [r for r in rows if r and not r.startswith("//")]
        for k, row in enumerate(rows):
            if any(c in "124" for c in row):  # hold ends need no step
                beats.append(m * 4 + 4.0 * k / len(rows))
    return beats


def flux_of(x):
    """Spectral flux: how much new energy each hop of 32 samples brings, by frequency."""
    win = np.hanning(FFT)
    frames = np.lib.stride_tricks.sliding_window_view(x, FFT)[::HOP] * win
    mag = np.log1p(100 * np.abs(np.fft.rfft(frames, axis=1)))
    return np.concatenate([[0], np.maximum(0, np.diff(mag, axis=0)).sum(axis=1)])


def attacks(flux, times, lag):
    """For each expected time, the strongest attack within the search window: its distance
    in seconds and its strength against the music's typical flux."""
    reach = int(WINDOW * synth.SR / HOP)
    typical = np.median(flux)
    err, strength = [], []
    for t in times:
        c = int(round((t + lag) * synth.SR / HOP))
        lo, hi = max(0, c - reach), min(len(flux), c + reach + 1)
        k = lo + int(np.argmax(flux[lo:hi]))
        err.append(k * HOP / synth.SR - lag - t)
        strength.append(flux[k] / typical)
    return np.array(err), np.array(strength)


def detector_lag():
    """How late the flux peak follows an attack: measured on drum hits at known times."""
    x = np.zeros(synth.SR * 4)
    known = np.arange(0.5, 3.5, 0.25)
    for k, t in enumerate(known):
        hit = synth.kick() if k % 2 == 0 else synth.hat()
        i = int(round(t * synth.SR))
        x[i:i + len(hit)] += hit[:len(x) - i]
    err, _ = attacks(flux_of(x), known, 0.0)
    return float(np.median(err))


def check(code):
    title, (ssc, _, music) = digests.pack_files(code)
    text = open(ssc, encoding="utf-8", newline="").read()
    head = text.split("#NOTEDATA:")[0]
    offset = float(tag(head, "OFFSET"))
    bpms, stops = pairs(tag(head, "BPMS")), pairs(tag(head, "STOPS"))
    lag = detector_lag()
    flux = flux_of(synth.decode(music).mean(axis=1))
    ok = True
    for section in text.split("#NOTEDATA:")[1:]:
        if tag(section, "OFFSET") is not None:
            offset_c = float(tag(section, "OFFSET"))
            bpms_c, stops_c = pairs(tag(section, "BPMS")), pairs(tag(section, "STOPS"))
        else:
            offset_c, bpms_c, stops_c = offset, bpms, stops
        times = np.array([beat_time(b, offset_c, bpms_c, stops_c) for b in chart_steps(section)])
        err, strength = attacks(flux, times, lag)
        a = np.abs(err) * 1000
        name = f"{tag(section, 'STEPSTYPE')} {tag(section, 'DIFFICULTY')} {tag(section, 'METER')}"
        weak = int(np.sum(strength < 2))
        bad = np.median(a) > 6 or np.mean(a <= 20) < 0.9
        ok &= not bad
        if "-v" in FLAGS:
            for b, e in zip(chart_steps(section), err):
                if abs(e) > 0.005:
                    print(f"    beat {b:.3f} ({b / 4 + 1:.2f} measure): {1000 * e:+.1f} ms")
        print(f"{code} {title} | {name}: {len(a)} step rows, median {np.median(a):.1f} ms, "
              f"95% {np.percentile(a, 95):.1f} ms, max {a.max():.1f} ms, "
              f"within 10 ms {100 * np.mean(a <= 10):.0f}%, within 20 ms {100 * np.mean(a <= 20):.0f}%, mean signed {1000 * err.mean():+.1f} ms, "
              f"weak attacks {weak}"
              + ("  <-- OFF THE BEAT" if bad else ""))
    return ok


if __name__ == "__main__":
    FLAGS = [a for a in sys.argv[1:] if a.startswith("-")]
    codes = [a for a in sys.argv[1:] if not a.startswith("-")] or digests.CODES
    results = [check(c) for c in codes]
    sys.exit(0 if all(results) else 1)
