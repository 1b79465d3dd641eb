"""From a description of a piece (tempo map, sections, chords, style) to notes and to audio.

A piece is described once: its tempo map and its list of sections, each with a length in
bars, a chord per bar and the layers that play in it. `compose` turns that description into
timed note events (beat, length, instrument, pitch, velocity); `render` plays the events on
the instruments of the piece's style and mixes them. The chart writer of the tune packs
reads the same events, so every step lands on a note of the music by construction."""
import math
from dataclasses import dataclass, field

import numpy as np

import synth as s

NOTE_NAMES = {"C": 0, "C#": 1, "Db": 1, "D": 2, "D#": 3, "Eb": 3, "E": 4, "F": 5, "F#": 6,
              "Gb": 6, "G": 7, "G#": 8, "Ab": 8, "A": 9, "A#": 10, "Bb": 10, "B": 11}
QUALITIES = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "m7": (0, 3, 7, 10),
             "maj7": (0, 4, 7, 11), "m9": (0, 3, 7, 10, 14), "9": (0, 4, 7, 10, 14),
             "sus2": (0, 2, 7), "sus4": (0, 5, 7), "add9": (0, 4, 7, 14), "6": (0, 4, 7, 9)}
SCALES = {"major": (0, 2, 4, 5, 7, 9, 11), "minor": (0, 2, 3, 5, 7, 8, 10),
          "dorian": (0, 2, 3, 5, 7, 9, 10)}


def chord_notes(name):
    """'F#m7' -> (root pitch class, intervals)."""
    root = name[:2] if len(name) > 1 and name[1] in "#b" else name[:1]
    return NOTE_NAMES[root], QUALITIES[name[len(root):]]


# ---------------------------------------------------------------- tempo map

class TempoMap:
    """Beats to seconds of audio. `bpms`: (beat, tempo) rows from beat 0; `stops`: (beat,
    seconds) pauses that begin just after the beat; `lead`: silence before beat 0."""

    def __init__(self, bpms, stops=(), lead=0.1):
        self.bpms = sorted(bpms)
        self.stops = sorted(stops)
        self.lead = lead

    def time(self, beat):
        t = self.lead
        for i, (b0, bpm) in enumerate(self.bpms):
            b1 = self.bpms[i + 1][0] if i + 1 < len(self.bpms) else math.inf
            if beat <= b0:
                break
            t += (min(beat, b1) - b0) * 60.0 / bpm
        for b, sec in self.stops:
            if b < beat - 1e-9:
                t += sec
        return t

    def bpm_at(self, beat):
        cur = self.bpms[0][1]
        for b0, bpm in self.bpms:
            if b0 <= beat + 1e-9:
                cur = bpm
        return cur

    def stop_inside(self, b0, b1):
        """The first stop that falls strictly inside the span from b0 to b1, or None."""
        for b, sec in self.stops:
            if b0 - 1e-9 <= b < b1 - 1e-9:
                return b
        return None


# ---------------------------------------------------------------- description

@dataclass
class Section:
    name: str
    bars: int
    chords: list            # one chord name per bar (repeated to fill the section)
    layers: set             # instrument layers that play in this section
    energy: int = 2         # 0 quiet .. 3 peak; charts grow denser with it
    style: str = None       # another style for this section (a tempo change may bring one)


@dataclass
class Piece:
    title: str
    style: str
    key: str
    scale: str
    tempo: TempoMap
    sections: list
    seed: int = 1
    loop: bool = False      # a loop wraps its tails onto its start
    events: list = field(default_factory=list)

    def section_starts(self):
        beat, out = 0.0, []
        for sec in self.sections:
            out.append(beat)
            beat += sec.bars * 4
        return out

    @property
    def beats(self):
        return sum(sec.bars for sec in self.sections) * 4


@dataclass
class Event:
    beat: float
    length: float          # in beats
    inst: str
    pitch: float = 60
    vel: float = 1.0
    section: int = 0


# ---------------------------------------------------------------- styles: patterns per layer
# Step patterns hold 16 sixteenth steps per bar: x hit, o soft hit, . rest. Bass patterns:
# r root, o octave up, 5 fifth, - holds the previous note, . rest.

STYLES = {
    "electropop": dict(
        kick="x...x...x...x...", snare="....x.......x...", hat="..x...x...x...x.",
        hat16="o.o.o.o.o.o.o.o.", ohat="..............x.", bass="r.r-r.o.r.r-r.o.",
        stab="x..x..x...x..x..", arp=None, swing=0.0, lead_rhythm="pop",
        insts=dict(kick="kick_pop", snare="clap", bass="bass_pluck", stab="pluck", pad="pad",
                   lead="lead_bright", hat="hat", ohat="ohat")),
    "funk": dict(
        kick="x.........x.x...", snare="....x..o.o..x..o", hat="xoxoxoxoxoxoxoxo",
        hat16=None, ohat="......x.........", bass="r..o.r.5.r..o.r5",
        stab="..x...x...x.x...", arp=None, swing=0.5 + 4 / 48, lead_rhythm="funk",
        insts=dict(kick="kick_break", snare="snare_funk", bass="bass_slap", stab="clav",
                   pad="organ", lead="brass", hat="hat", ohat="ohat")),
    "trance": dict(
        kick="x...x...x...x...", snare="....x.......x...", hat="..x...x...x...x.",
        hat16="oooooooooooooooo", ohat="..x...x...x...x.", bass=".rrr.rrr.rrr.rrr",
        stab=None, arp="x.x.x.x.x.x.x.x.", swing=0.0, lead_rhythm="trance",
        insts=dict(kick="kick_trance", snare="clap", bass="bass_roll", stab="pluck",
                   pad="supersaw_pad", lead="lead_supersaw", arp="arp_pluck", hat="hat",
                   ohat="ohat")),
    "chip": dict(
        kick="x.....x.x.......", snare="....x.......x..x", hat="x.x.x.x.x.x.x.x.",
        hat16=None, ohat=None, bass="r.o.r.o.r.o.r.o.",
        stab=None, arp="xxxxxxxxxxxxxxxx", swing=0.0, lead_rhythm="chip",
        insts=dict(kick="chip_kick", snare="chip_snare", bass="chip_bass", pad="chip_pad",
                   lead="chip_lead", arp="chip_arp", hat="chip_hat", ohat="chip_hat")),
    "dnb": dict(
        kick="x.........x.....", snare="....x.......x...", hat="x.x.x.xox.x.x.xo",
        hat16="oooooooooooooooo", ohat="..............x.", bass="r-------r---o---",
        stab="x.......x.......", arp=None, swing=0.0, lead_rhythm="dnb",
        insts=dict(kick="kick_dnb", snare="snare_dnb", bass="bass_reese", stab="pluck",
                   pad="pad", lead="lead_pluck", hat="hat", ohat="ohat")),
    "lofi": dict(
        kick="x......x..x.....", snare="....x.......x...", hat="x.x.x.x.x.x.x.x.",
        hat16=None, ohat=None, bass="r.....5...r.....",
        stab="x-------x-------", arp=None, swing=0.5 + 6 / 48, lead_rhythm="lofi",
        insts=dict(kick="kick_lofi", snare="snare_lofi", bass="bass_sub", stab="epiano",
                   pad="epiano_pad", lead="lead_soft", hat="hat_lofi", ohat="ohat")),
    "lofi_house": dict(
        kick="x...x...x...x...", snare="....x.......x...", hat="..x...x...x...x.",
        hat16="o.o.o.o.o.o.o.o.", ohat=None, bass="r..r..r.r..r..o.",
        stab="x..x..x.x..x..x.", arp=None, swing=0.5 + 2 / 48, lead_rhythm="pop",
        insts=dict(kick="kick_pop", snare="snare_lofi", bass="bass_sub", stab="epiano",
                   pad="epiano_pad", lead="lead_soft", hat="hat_lofi", ohat="ohat")),
    "hardtrance": dict(
        kick="x...x...x...x...", snare="....x.......x...", hat="..x...x...x...x.",
        hat16="xoxoxoxoxoxoxoxo", ohat="..x...x...x...x.", bass=".roo.roo.roo.roo",
        stab="x..x..x..x..x.x.", arp="x.xxx.xxx.xxx.xx", swing=0.0, lead_rhythm="trance",
        insts=dict(kick="kick_hard", snare="clap", bass="bass_acid", stab="stab_saw",
                   pad="supersaw_pad", lead="lead_supersaw", arp="acid", hat="hat",
                   ohat="ohat")),
}

# Rhythm banks of the lead: (step, length in steps) over two bars (32 steps).
LEAD_RHYTHMS = {
    "pop": [[(0, 3), (3, 3), (6, 2), (8, 4), (14, 2), (16, 3), (19, 3), (22, 2), (24, 8)],
            [(0, 2), (2, 2), (4, 4), (10, 2), (12, 4), (16, 2), (18, 2), (20, 4), (26, 6)]],
    "funk": [[(0, 1), (3, 2), (6, 1), (8, 2), (11, 1), (14, 2), (16, 1), (19, 2), (22, 1), (24, 4), (30, 2)],
             [(2, 2), (6, 2), (8, 1), (10, 2), (14, 2), (18, 2), (22, 2), (24, 6)]],
    "trance": [[(0, 3), (3, 3), (6, 2), (8, 3), (11, 3), (14, 2), (16, 3), (19, 3), (22, 2), (24, 8)],
               [(0, 2), (2, 2), (4, 2), (6, 2), (8, 6), (14, 2), (16, 4), (20, 4), (24, 8)]],
    "chip": [[(0, 2), (2, 2), (4, 2), (6, 2), (8, 4), (12, 2), (14, 2), (16, 6), (22, 2), (24, 8)],
             [(0, 1), (1, 1), (2, 2), (4, 4), (8, 2), (10, 2), (12, 4), (16, 2), (18, 2), (20, 2), (22, 2), (24, 8)]],
    "dnb": [[(0, 6), (6, 2), (8, 8), (16, 4), (20, 2), (22, 2), (24, 8)],
            [(0, 2), (3, 3), (6, 2), (8, 8), (16, 3), (19, 3), (22, 2), (24, 8)]],
    "lofi": [[(2, 2), (4, 4), (10, 2), (12, 4), (18, 2), (20, 6), (28, 4)],
             [(0, 4), (6, 2), (8, 8), (18, 2), (20, 2), (22, 2), (24, 8)]],
}


# ---------------------------------------------------------------- composing

class Composer:
    def __init__(self, piece):
        self.p = piece
        self.rng = np.random.default_rng(piece.seed)
        self.key = NOTE_NAMES[piece.key]
        self.scale = [(self.key + d) % 12 for d in SCALES[piece.scale]]
        self.last_lead = 72 + self.key if self.key < 6 else 60 + self.key
        self.motifs = {}

    def step_beat(self, bar_beat, step, swing):
        beat = bar_beat + step / 4.0
        if swing and step % 2 == 1:
            beat += (swing - 0.5) * 0.5
        return beat

    def pattern(self, out, pat, bar_beat, inst, swing, sec, vel=1.0):
        if not pat:
            return
        for i, ch in enumerate(pat):
            if ch in "xo":
                out.append(Event(self.step_beat(bar_beat, i, swing), 0.25, inst, 60,
                                 vel * (1.0 if ch == "x" else 0.45), sec))

    def scale_step(self, pitch, steps):
        """Moves `steps` scale degrees from the scale note nearest to `pitch`."""
        cands = [n for n in range(36, 100) if n % 12 in self.scale]
        i = min(range(len(cands)), key=lambda k: abs(cands[k] - pitch))
        return cands[max(0, min(len(cands) - 1, i + steps))]

    def chord_tone_near(self, chord, pitch, lo=64, hi=84):
        root, iv = chord_notes(chord)
        tones = [n for n in range(lo, hi + 1) if (n - root) % 12 in [x % 12 for x in iv]]
        return min(tones, key=lambda n: abs(n - pitch) + self.rng.random() * 1.5)

    def motif(self, sec_index, style):
        """A two-bar melody shape (rhythm and scale moves), kept for the section."""
        key = (sec_index, style)
        if key not in self.motifs:
            bank = LEAD_RHYTHMS[STYLES[style]["lead_rhythm"]]
            rhythm = bank[int(self.rng.integers(len(bank)))]
            moves = [int(self.rng.choice([-2, -1, -1, 1, 1, 2, 0, 3])) for _ in rhythm]
            self.motifs[key] = (rhythm, moves)
        return self.motifs[key]

    def compose(self):
        p = self.p
        events = []
        starts = p.section_starts()
        for si, sec in enumerate(p.sections):
            st = STYLES[sec_style(p, sec)]
            ins = st["insts"]
            sw = st["swing"]
            for bar in range(sec.bars):
                bb = starts[si] + bar * 4
                chord = sec.chords[bar % len(sec.chords)]
                root, iv = chord_notes(chord)
                last_bar = bar == sec.bars - 1
                L = sec.layers
                if "kick" in L:
                    self.pattern(events, st["kick"], bb, ins["kick"], sw, si)
                if "kick_half" in L:
                    self.pattern(events, "x.......x.......", bb, ins["kick"], sw, si)
                if "snare" in L and not ("roll" in L and bar >= sec.bars - 2):
                    self.pattern(events, st["snare"], bb, ins["snare"], sw, si)
                if "hat" in L:
                    self.pattern(events, st["hat"], bb, ins["hat"], sw, si, 0.8)
                if "hat16" in L and st["hat16"]:
                    self.pattern(events, st["hat16"], bb, ins["hat"], sw, si, 0.5)
                if "ohat" in L and st["ohat"]:
                    self.pattern(events, st["ohat"], bb, ins["ohat"], sw, si, 0.7)
                if "crash" in L and bar == 0:
                    events.append(Event(bb, 4, "crash", 60, 0.8, si))
                if "roll" in L:
                    # Snare roll over the last bars of a build: eighths, then sixteenths.
                    span = min(4, sec.bars)
                    if bar >= sec.bars - span:
                        k = bar - (sec.bars - span)
                        step = 0.5 if k < span // 2 else 0.25
                        b = 0.0
                        while b < 4 - 1e-9:
                            events.append(Event(bb + b, step, ins["snare"], 60,
                                                0.35 + 0.65 * (k * 4 + b) / (span * 4), si))
                            b += step
                if "riser" in L and bar == max(0, sec.bars - 4):
                    events.append(Event(bb, 16, "riser", 60, 0.7, si))
                if "impact" in L and bar == 0:
                    events.append(Event(bb, 8, "impact", 36, 0.9, si))
                if "bass" in L:
                    self.bass(events, st["bass"], bb, root, ins["bass"], sw, si)
                if "stab" in L and st["stab"]:
                    self.stabs(events, st["stab"], bb, chord, ins["stab"], sw, si)
                if "pad" in L:
                    events.append(Event(bb, 4, ins["pad"], root, 0.8, si))
                    events[-1].chord = chord
                if "arp" in L and st.get("arp"):
                    self.arp(events, st["arp"], bb, chord, ins["arp"], si)
                if "lead" in L:
                    self.lead(events, bb, bar, chord, ins["lead"], sec, si, sw, last_bar)
                if "crackle" in L:
                    events.append(Event(bb, 4, "crackle", 60, 0.5, si))
        events.sort(key=lambda e: (e.beat, e.inst))
        p.events = events
        return events

    def bass(self, out, pat, bb, root, inst, swing, si):
        base = 36 + (root - 36) % 12
        for i, ch in enumerate(pat):
            if ch in "ro5":
                length = 1
                while i + length < 16 and pat[i + length] == "-":
                    length += 1
                pitch = base + {"r": 0, "o": 12, "5": 7}[ch]
                out.append(Event(self.step_beat(bb, i, swing), length / 4.0 * 0.9, inst, pitch, 1.0, si))

    def stabs(self, out, pat, bb, chord, inst, swing, si):
        for i, ch in enumerate(pat):
            if ch == "x":
                length = 1
                while i + length < 16 and pat[i + length] == "-":
                    length += 1
                e = Event(self.step_beat(bb, i, swing), length / 4.0 * 0.8, inst, 60, 0.8, si)
                e.chord = chord
                out.append(e)

    def arp(self, out, pat, bb, chord, inst, si):
        root, iv = chord_notes(chord)
        tones = sorted(60 + (root + x - 60) % 12 + (12 if x >= 12 else 0) for x in iv)
        tones = tones + [t + 12 for t in tones]
        for i, ch in enumerate(pat):
            if ch == "x":
                out.append(Event(bb + i / 4.0, 0.22, inst, tones[i % len(tones)], 0.7, si))

    def lead(self, out, bb, bar, chord, inst, sec, si, swing, last_bar):
        style = sec_style(self.p, sec)
        rhythm, moves = self.motif(si, style)
        half = bar % 2
        phrase = (bar // 2) % 4
        for (step, length), mv in zip(rhythm, moves):
            if step // 16 != half:
                continue
            st = step % 16
            if phrase == 3 and half == 1 and st >= 8 and not last_bar:
                continue  # the phrase breathes before it starts again
            if st % 4 == 0:
                pitch = self.chord_tone_near(chord, self.last_lead + (mv if phrase != 1 else -mv))
            else:
                pitch = self.scale_step(self.last_lead, mv if phrase != 2 else -mv)
            pitch = int(min(86, max(62, pitch)))
            self.last_lead = pitch
            out.append(Event(self.step_beat(bb, st, swing), length / 4.0 * 0.92, inst, pitch, 0.9, si))


def sec_style(piece, sec):
    return getattr(sec, "style", None) or piece.style


# ---------------------------------------------------------------- instruments
# Each returns a mono or stereo signal for one note: (pitch, seconds held, velocity, event).

_drum_cache = {}


def _cached(key, make):
    if key not in _drum_cache:
        _drum_cache[key] = make()
    return _drum_cache[key]


def _chord_pitches(e, lo=55):
    root, iv = chord_notes(e.chord)
    base = lo + (root - lo) % 12
    return [base + x for x in iv]


def inst_render(name, e, sec):
    n_hold = s.samples(sec)
    f = s.midi_hz(e.pitch)
    if name == "kick_pop":
        return _cached(name, lambda: s.kick(1.0, 0.4, 150, 50, 0.4, 0.11))
    if name == "kick_trance":
        return _cached(name, lambda: s.kick(1.1, 0.35, 170, 48, 0.6, 0.09))
    if name == "kick_hard":
        return _cached(name, lambda: s.saturate(s.kick(1.4, 0.38, 200, 50, 0.8, 0.1), 2.5))
    if name == "kick_break":
        return _cached(name, lambda: s.kick(0.9, 0.35, 130, 55, 0.5, 0.08))
    if name == "kick_dnb":
        return _cached(name, lambda: s.kick(1.0, 0.3, 180, 52, 0.7, 0.07))
    if name == "kick_lofi":
        return _cached(name, lambda: s.filt(s.kick(0.9, 0.4, 120, 48, 0.2, 0.13), "lp", 2500))
    if name == "clap":
        return _cached(name, lambda: s.layer(s.clap() * 0.8, s.snare(200, 0.2, 0.3) * 0.3))
    if name == "snare_funk":
        return _cached(name, lambda: s.snare(200, 0.22, 0.7, 0.06))
    if name == "snare_dnb":
        return _cached(name, lambda: s.snare(230, 0.25, 1.0, 0.09) * 1.1)
    if name == "snare_lofi":
        return _cached(name, lambda: s.filt(s.snare(190, 0.25, 0.6, 0.08), "lp", 5000))
    if name == "hat":
        return _cached(name, lambda: s.hat(False) * 0.6)
    if name == "hat_lofi":
        return _cached(name, lambda: s.filt(s.hat(False, 0.07, 6500), "lp", 9000) * 0.5)
    if name == "ohat":
        return _cached(name, lambda: s.hat(True) * 0.45)
    if name == "crash":
        return _cached(name, lambda: s.crash() * 0.5)
    if name == "riser":
        return s.riser(sec) * 0.35
    if name == "impact":
        return _cached(name, lambda: s.impact() * 0.8)
    if name == "crackle":
        rng = np.random.default_rng(int(e.beat * 10) + 3)
        n = n_hold
        y = np.zeros(n)
        pops = rng.integers(0, n, max(1, n // 3000))
        y[pops] = rng.uniform(-1, 1, len(pops))
        return s.filt(y, "bp", 3000, 0.7) * 0.5 + s.filt(s.noise(n, rng), "lp", 1200) * 0.008
    if name == "chip_kick":
        def mk():
            n = s.samples(0.15)
            t = np.arange(n) / s.SR
            return s.raw_square(60 + 240 * np.exp(-t / 0.02), n) * s.expdecay(n, 0.05) * 0.6
        return _cached(name, mk)
    if name == "chip_snare":
        return _cached(name, lambda: s.chip_noise(0.14, 3, 0.06) * 0.45)
    if name == "chip_hat":
        return _cached(name, lambda: s.chip_noise(0.04, 1, 0.012) * 0.25)

    # pitched instruments
    n = n_hold + s.samples(0.3)
    if name == "bass_pluck":
        y = s.saw(f, n) * 0.6 + s.sine(f / 2, n) * 0.5
        env = s.adsr(n, sec, 0.002, 0.12, 0.5, 0.05)
        fc = 300 + 2500 * s.expdecay(n, 0.06)
        return s.sweep(y * env, "lp", fc, 1.2)
    if name == "bass_slap":
        y = s.square(f, n, 0.35) * 0.5 + s.sine(f, n) * 0.6
        env = s.adsr(n, sec, 0.001, 0.15, 0.4, 0.04)
        fc = 250 + 3000 * s.expdecay(n, 0.035)
        return s.sweep(y * env, "lp", fc, 2.0) * 1.1
    if name == "bass_roll":
        y = s.saw(f, n) * 0.7 + s.sine(f, n) * 0.4
        env = s.adsr(n, sec, 0.002, 0.08, 0.3, 0.03)
        return s.sweep(y * env, "lp", 200 + 1800 * s.expdecay(n, 0.05), 1.3)
    if name == "bass_acid":
        y = s.saw(f, n)
        env = s.adsr(n, sec, 0.001, 0.1, 0.5, 0.03)
        fc = 180 + 3200 * s.expdecay(n, 0.07) * (0.6 + 0.4 * math.sin(e.beat * 0.4))
        return s.saturate(s.sweep(y * env, "lp", fc, 4.0), 2.0) * 0.6 + s.sine(f, n) * env * 0.3
    if name == "bass_reese":
        y = (s.saw(f * 0.996, n) + s.saw(f * 1.004, n) + s.saw(f * 1.5 / 1.5 * 1.01, n)) / 2.4
        env = s.adsr(n, sec, 0.01, 0.3, 0.8, 0.08)
        lfo = 500 + 400 * np.sin(2 * np.pi * 0.7 * np.arange(n) / s.SR + e.beat)
        return s.sweep(y * env, "lp", lfo, 1.4) * 0.9 + s.sine(f / 2, n) * env * 0.5
    if name == "bass_sub":
        env = s.adsr(n, sec, 0.005, 0.4, 0.6, 0.08)
        return (s.sine(f, n) + 0.15 * s.triangle(f * 2, n)) * env * 0.9
    if name == "chip_bass":
        env = s.adsr(n, sec, 0.001, 0.05, 0.9, 0.01)
        return s.bitcrush(s.triangle(f, n), 4) * env * 0.7
    if name in ("pluck", "stab_saw", "clav"):
        out = np.zeros((n, 2))
        for k, pitch in enumerate(_chord_pitches(e, 57)):
            fk = s.midi_hz(pitch)
            if name == "clav":
                y = s.square(fk, n, 0.2)
                env = s.adsr(n, sec, 0.001, 0.08, 0.2, 0.03)
                y = s.sweep(y * env, "lp", 800 + 4000 * s.expdecay(n, 0.03), 1.5)
            elif name == "stab_saw":
                y = s.supersaw(fk, n, 5, 0.2)
                env = s.adsr(n, sec, 0.002, 0.12, 0.3, 0.06)
                y = s.sweep(y * env[:, None], "lp", 900 + 5000 * s.expdecay(n, 0.08), 1.0)
            else:
                y = s.saw(fk, n) * 0.6 + s.square(fk * 2, n) * 0.2
                env = s.adsr(n, sec, 0.002, 0.15, 0.15, 0.1)
                y = s.sweep(y * env, "lp", 600 + 5000 * s.expdecay(n, 0.05), 1.0)
            out += s.pan(y, (k - 1.5) * 0.3) * 0.35
        return out
    if name in ("pad", "supersaw_pad", "organ", "epiano_pad", "chip_pad"):
        n = n_hold + s.samples(0.8)
        out = np.zeros((n, 2))
        pitches = _chord_pitches(e, 53)
        for k, pitch in enumerate(pitches):
            fk = s.midi_hz(pitch)
            if name == "supersaw_pad":
                y = s.supersaw(fk, n, 7, 0.25, np.random.default_rng(k))
                env = s.adsr(n, sec, 0.02, 0.5, 0.8, 0.6)[:, None]
                y = s.filt(y * env, "lp", 3500, 0.7)
            elif name == "organ":
                y = s.pan(sum(s.sine(fk * h, n) * a for h, a in ((1, 0.6), (2, 0.4), (3, 0.25), (4, 0.15))),
                          (k - 1.5) * 0.3)
                y = y * s.adsr(n, sec, 0.02, 0.3, 0.9, 0.1)[:, None]
            elif name == "epiano_pad":
                env = s.adsr(n, sec, 0.003, 1.5, 0.3, 0.4)
                y = s.pan(s.fm(fk, n, 1.0, 2.0 * s.expdecay(n, 0.3) + 0.2) * env, (k - 2) * 0.25)
                y = y * (1 + 0.15 * np.sin(2 * np.pi * 4.5 * np.arange(n) / s.SR))[:, None]
            elif name == "chip_pad":
                y = s.pan(s.raw_square(fk, n, 0.25) * s.adsr(n, sec, 0.01, 0.2, 0.5, 0.1) * 0.5, (k - 1) * 0.5)
            else:
                y = s.supersaw(fk, n, 5, 0.12, np.random.default_rng(k)) * 0.7
                env = s.adsr(n, sec, 0.02, 0.6, 0.75, 0.7)[:, None]
                y = s.filt(y * env, "lp", 2200, 0.7)
            out += y * 0.22
        return out
    if name == "epiano":
        out = np.zeros((n + s.samples(0.5), 2))
        m = len(out)
        for k, pitch in enumerate(_chord_pitches(e, 55)):
            fk = s.midi_hz(pitch)
            env = s.adsr(m, sec, 0.003, 1.2, 0.25, 0.3)
            y = s.fm(fk, m, 1.0, 1.8 * s.expdecay(m, 0.25) + 0.15) * env
            out += s.pan(y, (k - 1.5) * 0.3) * 0.22
        return out
    if name in ("lead_bright", "lead_supersaw", "lead_pluck", "lead_soft", "brass", "chip_lead"):
        t = np.arange(n) / s.SR
        vib = 1 + 0.004 * np.sin(2 * np.pi * 5.5 * t) * np.clip((t - 0.15) * 4, 0, 1)
        if name == "lead_supersaw":
            y = s.supersaw(f * vib, n, 7, 0.2)
            env = s.adsr(n, sec, 0.005, 0.2, 0.8, 0.15)[:, None]
            return s.filt(y * env, "lp", 6500, 0.8) * 0.55
        if name == "chip_lead":
            vib = 1 + 0.012 * np.sin(2 * np.pi * 6 * t) * np.clip((t - 0.12) * 5, 0, 1)
            return s.raw_square(f * vib, n, 0.25 if e.beat % 8 < 4 else 0.125) * \
                s.adsr(n, sec, 0.001, 0.1, 0.75, 0.04) * 0.32
        if name == "lead_pluck":
            y = s.saw(f, n) * 0.5 + s.square(f * 1.005, n) * 0.3
            env = s.adsr(n, sec, 0.002, 0.25, 0.35, 0.2)
            return s.sweep(y * env, "lp", 900 + 5000 * s.expdecay(n, 0.1), 1.2) * 0.6
        if name == "lead_soft":
            y = s.triangle(f * vib, n) * 0.6 + s.sine(f * 2 * vib, n) * 0.15
            return s.filt(y * s.adsr(n, sec, 0.02, 0.3, 0.7, 0.2), "lp", 3000) * 0.6
        if name == "brass":
            y = s.saw(f * vib, n) + s.saw(f * 1.003 * vib, n)
            env = s.adsr(n, sec, 0.02, 0.2, 0.7, 0.08)
            fc = 600 + 3500 * np.clip(t / 0.05, 0, 1) * (0.5 + 0.5 * s.expdecay(n, 0.2))
            return s.sweep(y * env, "lp", fc, 1.0) * 0.3
        y = s.saw(f * vib, n) * 0.4 + s.square(f * vib * 1.002, n, 0.3) * 0.4
        return s.filt(y * s.adsr(n, sec, 0.004, 0.2, 0.7, 0.12), "lp", 5000, 0.9) * 0.5
    if name in ("arp_pluck", "acid", "chip_arp"):
        if name == "chip_arp":
            return s.raw_square(f, n, 0.5) * s.adsr(n, sec, 0.001, 0.05, 0.6, 0.01) * 0.18
        y = s.saw(f, n)
        env = s.adsr(n, sec, 0.001, 0.08, 0.1, 0.04)
        q = 3.5 if name == "acid" else 1.0
        fc = 400 + (5000 if name == "acid" else 3500) * s.expdecay(n, 0.05)
        return s.sweep(y * env, "lp", fc, q) * (0.3 if name == "acid" else 0.28)
    raise KeyError(name)


# Mixer buses: gain, pan, reverb send, delay (beats), sidechain by the kick.
BUS = {
    "drums": dict(gain=1.0, reverb=0.06, duck=False),
    "bass": dict(gain=0.85, reverb=0.0, duck=True),
    "chords": dict(gain=0.7, reverb=0.25, duck=True, delay=0.75),
    "pad": dict(gain=0.55, reverb=0.35, duck=True),
    "lead": dict(gain=0.6, reverb=0.25, delay=0.75, duck=False),
    "arp": dict(gain=0.5, reverb=0.2, delay=0.75, duck=True),
    "fx": dict(gain=0.7, reverb=0.3, duck=False),
}


def bus_of(inst):
    if inst.startswith(("kick", "snare", "clap", "hat", "ohat", "crash", "chip_kick", "chip_snare", "chip_hat")):
        return "drums"
    if inst.startswith(("bass", "chip_bass")):
        return "bass"
    if inst in ("pluck", "stab_saw", "clav", "epiano"):
        return "chords"
    if inst.endswith("pad") or inst == "organ":
        return "pad"
    if inst.startswith(("lead", "chip_lead")) or inst == "brass":
        return "lead"
    if inst in ("arp_pluck", "acid", "chip_arp"):
        return "arp"
    return "fx"


def level_sections(piece, mix, step_db=2.5, ramp_beats=1.0):
    """Rides the level of each section: the loudest sections stay as they are, and each
    step of energy below them sits `step_db` lower, whatever instruments it has, so a
    breakdown of pads is quieter than the drop but never lost (at most 15 dB of lift)."""
    tm = piece.tempo
    starts = piece.section_starts() + [piece.beats]
    bounds = [s.samples(tm.time(b)) for b in starts]
    level = []
    for i in range(len(piece.sections)):
        seg = mix[bounds[i]:bounds[i + 1]]
        level.append(s.loudness(seg) if len(seg) > s.samples(0.5) and np.any(seg) else None)
    top = max(piece.sections[i].energy for i in range(len(level)) if level[i] is not None)
    ref = max(lv for i, lv in enumerate(level) if lv is not None and piece.sections[i].energy == top)
    gain_db = []
    for i, sec in enumerate(piece.sections):
        want = ref - step_db * (top - sec.energy)
        gain_db.append(0.0 if level[i] is None else float(np.clip(want - level[i], -6, 15)))
    curve = np.full(len(mix), gain_db[-1])
    for i in range(len(piece.sections)):
        curve[bounds[i]:bounds[i + 1]] = gain_db[i]
    ramp = s.samples(ramp_beats * 60.0 / tm.bpms[0][1])
    for i in range(1, len(piece.sections)):
        a, b = bounds[i], min(len(mix), bounds[i] + ramp)
        curve[a:b] = np.linspace(gain_db[i - 1], gain_db[i], b - a)
    return mix * (10 ** (curve / 20))[:, None]


def render(piece, tail=3.0):
    """Plays the piece's events; returns the stereo mix (not mastered) and the kick times."""
    tm = piece.tempo
    total = tm.time(piece.beats) + tail
    length = s.samples(total)
    buses = {name: np.zeros((length, 2)) for name in BUS}
    kicks = []
    for e in piece.events:
        t0 = tm.time(e.beat)
        end_beat = e.beat + e.length
        stop = tm.stop_inside(e.beat, end_beat)
        if stop is not None:
            end_beat = stop  # the music halts with the chart at a stop
        held = max(0.01, tm.time(end_beat) - t0)
        y = inst_render(e.inst, e, held)
        if stop is not None and bus_of(e.inst) != "drums":
            cut = s.samples(held + 0.06)
            if len(y) > cut:
                y = y[:cut].copy()
                y = s.fade_edges(y, 0.0, 0.05)
        y = s.stereo(y) * e.vel
        if e.inst.startswith("kick") or e.inst == "chip_kick":
            kicks.append(s.samples(t0))
        i0 = s.samples(t0)
        i1 = min(length, i0 + len(y))
        if piece.loop and i0 + len(y) > length - s.samples(tail):
            # Wrap what rings past the loop's end onto its start.
            loop_len = length - s.samples(tail)
            part = y[:max(0, loop_len - i0)]
            buses[bus_of(e.inst)][i0:i0 + len(part)] += part
            rest = y[len(part):]
            buses[bus_of(e.inst)][:len(rest)] += rest[:loop_len]
            continue
        buses[bus_of(e.inst)][i0:i1] += y[:i1 - i0]
    beat_sec = 60.0 / tm.bpms[0][1]
    mix = np.zeros((length, 2))
    gain_curve = s.duck(length, kicks, 0.55, beat_sec * 0.45)[:, None]
    for name, cfg in BUS.items():
        x = buses[name]
        if not np.any(x):
            continue
        if cfg.get("delay"):
            x = s.delay(x, beat_sec * cfg["delay"], 0.35, 0.3)
        if cfg.get("duck"):
            x = x * gain_curve
        if cfg["reverb"]:
            x = s.reverb(x, 1.8, cfg["reverb"])
        mix += x * cfg["gain"]
    mix = s.filt(mix, "hp", 28, 0.7)
    mix = level_sections(piece, mix)
    if piece.style.startswith("lofi"):
        mix = s.filt(mix, "lp", 9000, 0.6)
    if piece.loop:
        loop_len = length - s.samples(tail)
        spill = mix[loop_len:]
        mix = mix[:loop_len].copy()
        mix[:len(spill)] += spill[:loop_len]
    else:
        mix = s.fade_edges(mix, 0.0, tail * 0.8)
    return mix, kicks
