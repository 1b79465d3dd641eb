#!/usr/bin/python3
"""Makes every sound cue and the shell's music, and writes their role table.

    assets/src/audio/cues.py [ROLE ...]   # only the roles named; the tables list them all

Writes assets/sounds/*.wav (cues), assets/music/*.ogg (title, menu, common screens,
credits, tutorial) and assets/roles/sounds.tsv and sounds.md. Cues share one palette: a
bright hexagon "ping" (sine and soft square partials), gentle noise swooshes and the game's
key of A major; all cues peak at the same momentary loudness, all music at the loudness of
the tune packs. Needs numpy, scipy and oggenc."""
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import synth as s  # noqa: E402
from arrange import Composer, Piece, Section as S, TempoMap, render  # noqa: E402

ASSETS = os.path.normpath(os.path.join(HERE, "..", ".."))
CUE_LUFS = -16.0    # loudest 400 ms of each cue
MUSIC_LUFS = -14.0  # integrated, as the tune packs


def ping(pitch, length=0.25, bright=0.35, tau=0.08):
    n = s.samples(length)
    f = s.midi_hz(pitch)
    y = s.sine(f, n) + bright * s.square(f * 2, n, 0.3) * s.expdecay(n, tau * 0.5) \
        + 0.3 * s.sine(f * 3.01, n) * s.expdecay(n, tau * 0.4)
    return s.fade_edges(y * s.expdecay(n, tau), 0.001, 0.01)


def seq(notes, step, **kw):
    """Pings one after another, `step` seconds apart."""
    parts = []
    for k, p in enumerate(notes):
        y = ping(p, **kw)
        parts.append(np.concatenate([np.zeros(s.samples(step * k)), y]))
    return s.layer(*parts)


def chord(pitches, length, attack=0.01, tau=0.6, saw=0.2):
    n = s.samples(length)
    out = np.zeros(n)
    for p in pitches:
        f = s.midi_hz(p)
        out += s.sine(f, n) + saw * s.filt(s.saw(f, n), "lp", 3000)
    env = s.adsr(n, length * 0.5, attack, tau, 0.3, tau)
    return s.fade_edges(out * env / len(pitches), 0.001, 0.05)


def swoosh(length, f0, f1, q=2.0):
    n = s.samples(length)
    curve = f0 * (f1 / f0) ** (np.arange(n) / n)
    env = np.sin(np.pi * np.arange(n) / n) ** 1.5
    return s.fade_edges(s.sweep(s.noise(n), "bp", curve, q) * env * 2.0, 0.002, 0.01)


def wet(x, amount=0.22, seconds=0.8):
    tail = np.zeros((s.samples(seconds * 0.6), 2))
    return s.reverb(np.concatenate([s.stereo(x), tail]), seconds, amount)


A = 69  # the cues' home note (A4)

CUES = {
    # role: (use, maker)
    "cue_change": ("a song, channel, row, value or menu entry moves one step",
                   lambda: wet(ping(A + 12, 0.09, 0.4, 0.03), 0.15)),
    "cue_selected": ("something is chosen: a channel opens, single or double play, an option "
                     "value; leaving the results", lambda: wet(seq([A + 7, A + 12], 0.07, length=0.3), 0.2)),
    "cue_enter": ("command window: a row is entered",
                  lambda: wet(seq([A + 4, A + 11], 0.05, length=0.22), 0.18)),
    "cue_back": ("command window: back from a row to the row list",
                 lambda: wet(seq([A + 11, A + 4], 0.05, length=0.2), 0.18)),
    "cue_window": ("command window opens, and starts to close",
                   lambda: wet(s.layer(swoosh(0.35, 600, 5000) * 0.6, ping(A + 16, 0.3, 0.2, 0.1) * 0.5), 0.25)),
    "cue_level_change": ("level choice: the level carousel moves",
                         lambda: wet(ping(A + 7, 0.1, 0.5, 0.035), 0.15)),
    "cue_level_selected": ("level choice: a start tap (the first of two)",
                           lambda: wet(seq([A + 12, A + 16, A + 19], 0.05, length=0.3), 0.2)),
    "cue_start": ("level choice: the song starts (second tap or time-out)",
                  lambda: wet(s.layer(swoosh(0.6, 300, 9000) * 0.5,
                                      np.concatenate([np.zeros(s.samples(0.45)),
                                                      chord([A - 12, A - 5, A, A + 4, A + 7], 1.4)]),
                                      np.concatenate([np.zeros(s.samples(0.45)), s.impact(1.2) * 0.6])), 0.25)),
    "cue_back_first": ("level choice: one start tap taken back",
                       lambda: wet(seq([A + 12, A + 7], 0.06, length=0.22), 0.18)),
    "cue_back_second": ("level choice back to browsing; song wheel closes",
                        lambda: wet(s.layer(swoosh(0.3, 5000, 500) * 0.5, seq([A + 7, A], 0.07, length=0.25) * 0.8), 0.2)),
    "cue_confirmation": ("main menu: an entry is confirmed by a double tap",
                         lambda: wet(s.layer(seq([A, A + 4, A + 7, A + 12], 0.045, length=0.5),
                                             swoosh(0.3, 1000, 8000) * 0.3), 0.25)),
    "cue_scoring": ("results: the counts roll up (under 3 s, so the grade sound follows it as the letter shows)",
                    lambda: scoring()),
    "grade_sd": ("results: grade SD", lambda: jingle([0, 4, 7, 12, 16, 19, 24], 0.08, [A, A + 4, A + 7, A + 12], 2.4, True)),
    "grade_sp": ("results: grade SP", lambda: jingle([0, 4, 7, 12, 16, 19], 0.085, [A, A + 4, A + 7, A + 11], 2.1, True)),
    "grade_a": ("results: grade A", lambda: jingle([0, 4, 7, 12], 0.09, [A, A + 4, A + 7], 1.8)),
    "grade_b": ("results: grade B", lambda: jingle([0, 7, 12], 0.1, [A - 5, A, A + 4], 1.6)),
    "grade_c": ("results: grade C", lambda: jingle([0, 5, 7], 0.12, [A - 7, A - 2, A + 2], 1.5)),
    "grade_d": ("results: grade D", lambda: jingle([7, 3, 0], 0.14, [A - 12, A - 9, A - 5], 1.5)),
    "grade_f": ("results: grade F", lambda: jingle([7, 6, 5, 0], 0.18, [A - 13, A - 10, A - 6], 1.8)),
    "cue_failure": ("play: the stage fails", lambda: failure()),
    "cue_record": ("results: new world record banner", lambda: jingle([0, 7, 12, 7, 12, 16], 0.09, [A, A + 4, A + 7, A + 12], 1.8, True)),
    "cue_level_up": ("results: level-up banner", lambda: jingle([0, 2, 4, 7, 9, 12], 0.07, [A + 2, A + 7, A + 11], 1.4, True)),
}


def jingle(melody, step, end_chord, length, sparkle=False):
    n = s.samples(length)
    out = np.zeros(n)
    mel = seq([A + 12 + m for m in melody], step, length=0.35, tau=0.12)
    out[:len(mel)] += mel[:n] * 0.8
    at = s.samples(step * len(melody))
    c = chord(end_chord, length - step * len(melody), 0.005, 0.5)
    out[at:at + len(c)] += c[:n - at]
    if sparkle:
        sp = s.filt(s.noise(n), "hp", 7000) * s.expdecay(n, 0.4) * 0.15
        out[at:] += sp[:n - at]
    return wet(out, 0.25, 1.6)


def scoring():
    """Ticks that speed up and rise over 2.9 s, as the counts roll to their values."""
    length = 2.6
    out = np.zeros(s.samples(length))
    t, k = 0.0, 0
    while t < length - 0.1:
        y = ping(A + 12 + (k % 4) * 2 + int(t * 4), 0.05, 0.5, 0.012) * 0.7
        i = s.samples(t)
        out[i:i + len(y)] += y[:len(out) - i]
        t += max(0.035, 0.09 - t * 0.02)
        k += 1
    return wet(s.fade_edges(out, 0.001, 0.05), 0.1, 0.5)


def failure():
    n = s.samples(2.2)
    t = np.arange(n) / s.SR
    f = 440 * 2 ** (-t * 1.5)
    y = s.saturate(s.saw(f, n) * 0.5 + s.saw(f * 1.5, n) * 0.3, 2.0) * s.expdecay(n, 0.7)
    y = s.sweep(y, "lp", 4000 * 2 ** (-t * 2) + 200, 1.5)
    return wet(s.layer(y, s.impact(2.0) * 0.7), 0.3, 2.0)


# The sync screen's steady beat: after a lead-in of one second, four count-in clicks (high)
# and sixteen beats (low) at 120 beats per minute, a click exactly on every 500 ms from
# 1000 ms on. The sync screen's timing table (src/shell/sync_screen.cpp) says the same.
SYNC_LEAD_MS, SYNC_BEAT_MS, SYNC_COUNT_IN, SYNC_BEATS = 1000, 500, 4, 16


def sync_beat():
    total = SYNC_LEAD_MS + SYNC_BEAT_MS * (SYNC_COUNT_IN + SYNC_BEATS) + 1000
    out = np.zeros(s.samples(total / 1000))
    for k in range(SYNC_COUNT_IN + SYNC_BEATS):
        y = ping(A + 24 if k < SYNC_COUNT_IN else A + 12, 0.08, 0.6, 0.012)
        at = s.samples((SYNC_LEAD_MS + SYNC_BEAT_MS * k) / 1000)
        out[at:at + len(y)] += y
    return out


def music_pieces():
    """The shell's music, described like the tunes: (role, use, piece, loops)."""
    menu_chords = ["D", "C#m", "Bm7", "E"]
    return [
        ("music_title", "title screen and channel carousel, looping",
         Piece("Title", "electropop", "A", "major", TempoMap([(0, 124)], lead=0.0), [
             S("a", 8, ["A", "E", "F#m", "D"], {"kick", "hat", "hat16", "bass", "pad", "stab"}, 2),
             S("b", 8, ["A", "E", "F#m", "D"], {"kick", "snare", "hat", "ohat", "bass", "stab", "lead"}, 3),
         ], seed=101, loop=True), True),
        ("music_menu", "main menu, looping",
         Piece("Menu", "lofi_house", "A", "major", TempoMap([(0, 118)], lead=0.0), [
             S("a", 8, menu_chords, {"kick", "hat", "bass", "stab"}, 1),
             S("b", 8, menu_chords, {"kick", "snare", "hat", "hat16", "bass", "stab", "lead"}, 2),
         ], seed=102, loop=True), True),
        ("music_common", "settings, ranking and account screens, looping",
         Piece("Common", "lofi", "D", "major", TempoMap([(0, 84)], lead=0.0), [
             S("a", 8, ["Gmaj7", "F#m7", "Em7", "A"], {"kick", "snare", "hat", "bass", "stab", "crackle"}, 1),
             S("b", 8, ["Gmaj7", "F#m7", "Em7", "A"], {"kick", "snare", "hat", "bass", "stab", "lead", "crackle"}, 1),
         ], seed=103, loop=True), True),
        ("music_credits", "credits, played once (about 75 s, as long as the credits scroll)",
         Piece("Credits", "electropop", "D", "major", TempoMap([(0, 112)], lead=0.1), [
             S("intro", 6, ["D", "A", "Bm", "G"], {"pad", "stab"}, 0),
             S("verse", 8, ["D", "A", "Bm", "G"], {"kick", "hat", "bass", "stab", "pad"}, 1),
             S("theme", 8, ["G", "A", "F#m", "Bm"], {"kick", "snare", "hat", "ohat", "bass", "stab", "lead"}, 2),
             S("theme", 8, ["D", "A", "Bm", "G"], {"kick", "snare", "hat", "hat16", "bass", "stab", "lead", "pad", "crash"}, 3),
             S("outro", 4, ["G", "A", "D", "D"], {"pad", "lead"}, 0),
         ], seed=104), False),
        ("music_tutorial", "how to play, looping",
         Piece("Tutorial", "chip", "C", "major", TempoMap([(0, 104)], lead=0.0), [
             S("a", 8, ["C", "G", "Am", "F"], {"kick", "snare", "hat", "bass", "arp"}, 1),
             S("b", 8, ["F", "G", "Em", "Am"], {"kick", "snare", "hat", "bass", "lead"}, 2),
         ], seed=105, loop=True), True),
    ]


def main(only):
    wanted = lambda role: not only or role in only  # noqa: E731
    sounds = os.path.join(ASSETS, "sounds")
    music = os.path.join(ASSETS, "music")
    os.makedirs(sounds, exist_ok=True)
    os.makedirs(music, exist_ok=True)
    rows, doc = [], []
    for role, (use, make) in CUES.items():
        name = role.replace("cue_", "") + ".wav"
        rows.append((role, "effect", "sounds/" + name))
        doc.append(f"- `{role}`: {use}")
        if not wanted(role):
            continue
        x = make()
        x = x * 10 ** ((CUE_LUFS - s.max_momentary(x)) / 20)
        x = trim(s.limit(x, -1.0))
        s.write_wav(os.path.join(sounds, name), x)
        print(f"{role}: {len(x) / s.SR:.2f} s, max momentary {s.max_momentary(x):.1f} LUFS")
    for role, use, piece, loops in music_pieces():
        if not wanted(role):
            rows.append((role, "music", "music/" + role.replace("music_", "") + ".ogg"))
            doc.append(f"- `{role}`: {use}")
            continue
        Composer(piece).compose()
        mix, _ = render(piece)
        mix = s.master(mix, MUSIC_LUFS)
        name = role.replace("music_", "") + ".ogg"
        s.encode(mix, os.path.join(music, name), 6, {"title": piece.title, "artist": "Pellomira"})
        rows.append((role, "music", "music/" + name))
        doc.append(f"- `{role}`: {use}")
        print(f"{role}: {len(mix) / s.SR:.2f} s, {s.loudness(mix):.1f} LUFS"
              + (", seamless loop" if loops else ""))
    rows.append(("music_sync_beat", "music", "music/sync_beat.ogg"))
    doc.append("- `music_sync_beat`: sync screen, the steady beat the player steps to (clicks every 500 ms "
               "from 1000 ms: four count-in clicks, then sixteen to step on)")
    if wanted("music_sync_beat"):
        beat = sync_beat()
        beat = beat * 10 ** ((CUE_LUFS - s.max_momentary(beat)) / 20)
        s.encode(s.limit(beat, -1.0), os.path.join(music, "sync_beat.ogg"), 6, {"title": "Sync beat", "artist": "Pellomira"})
        print("music_sync_beat: written")
    table = ["# Written by assets/src/audio/cues.py; edit the cues there.", "role\tkind\tfile"]
    table += ["\t".join(r) for r in rows]
    write(os.path.join(ASSETS, "roles", "sounds.tsv"), "\n".join(table) + "\n")
    write(os.path.join(ASSETS, "roles", "sounds.md"),
          "# Sound roles\n\nWritten by assets/src/audio/cues.py with sounds.tsv. The engine "
          "plays every cue and music by these roles. Cues are WAV, music is Ogg Vorbis; "
          f"cues peak at {CUE_LUFS:.0f} LUFS (loudest 400 ms), music is {MUSIC_LUFS:.0f} LUFS "
          "integrated like the tune packs. Looping music wraps its own tails onto its start, so "
          "its end joins its beginning without a gap.\n\n" + "\n".join(doc) + "\n")


def trim(x, floor_db=-60.0):
    """Cuts the silent end of a cue's tail, with a short fade."""
    loud = np.nonzero(np.abs(s.stereo(x)).max(axis=1) > 10 ** (floor_db / 20))[0]
    end = min(len(x), (loud[-1] if len(loud) else 0) + s.samples(0.01))
    return s.fade_edges(x[:end], 0.0, 0.01)


def write(path, text):
    part = path + ".part"
    with open(part, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(part, path)


if __name__ == "__main__":
    main(set(sys.argv[1:]))
