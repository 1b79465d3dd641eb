"""The seven original tunes, each described once: tempo map, sections with their chords and
layers, style, and the chart gimmicks (scroll and speed changes) of the harder charts.
The music (arrange.render) and the charts (charts.py) are both made from these objects."""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "assets", "src", "audio"))

from arrange import Piece, Section as S, TempoMap  # noqa: E402

LEAD_IN = 0.1  # seconds of silence before beat 0; the charts' OFFSET is its negative

DRUMS = {"kick", "snare", "hat"}
FULL = DRUMS | {"hat16", "ohat", "bass", "stab", "lead", "crash"}


def tune(code, title, genre, style, key, scale, bpms, sections, stops=(), gimmicks=None,
         seed=1, music_ext=".ogg"):
    p = Piece(title=title, style=style, key=key, scale=scale,
              tempo=TempoMap(bpms, stops, LEAD_IN), sections=sections, seed=seed)
    p.code, p.genre, p.music_ext = code, genre, music_ext
    # Gimmicks: lists of (beat, value...) rows for the harder charts' own timing.
    p.gimmicks = gimmicks or {}
    return p


def pm001():
    prog = ["A", "E", "F#m", "D"]
    verse = ["F#m", "D", "A", "E"]
    return tune("PM001", "Hexa Sunrise", "Electro-Pop", "electropop", "A", "major", [(0, 118)], [
        S("intro", 4, prog, {"pad", "hat", "kick_half"}, 0),
        S("verse", 8, verse, DRUMS | {"bass", "stab"}, 1),
        S("build", 4, ["D", "E", "F#m", "E"], {"kick", "hat16", "bass", "pad", "roll", "riser"}, 2),
        S("drop", 8, prog, FULL, 3),
        S("break", 4, ["D", "E", "C#m", "F#m"], {"pad", "lead"}, 1),
        S("build", 4, ["D", "E", "F#m", "E"], {"kick", "pad", "roll", "riser", "hat16"}, 2),
        S("drop", 8, prog, FULL | {"pad"}, 3),
        S("outro", 4, prog, {"pad", "kick_half", "hat"}, 0),
    ], seed=11)


def pm002():
    vamp = ["Em7", "A9"]
    chorus = ["Cmaj7", "D", "Em7", "A9"]
    return tune("PM002", "Copper Lanterns", "Funk Breakbeat", "funk", "E", "dorian", [(0, 96)], [
        S("intro", 4, vamp, {"kick", "snare", "hat", "ohat"}, 1),
        S("verse", 8, vamp, DRUMS | {"ohat", "bass", "stab"}, 2),
        S("chorus", 8, chorus, DRUMS | {"ohat", "bass", "stab", "lead", "pad", "crash"}, 3),
        S("break", 4, vamp, {"kick", "snare", "hat", "ohat"}, 2),
        S("chorus", 8, chorus, DRUMS | {"ohat", "bass", "stab", "lead", "pad", "crash"}, 3),
        S("outro", 4, vamp, {"kick", "hat", "bass", "pad"}, 1),
    ], gimmicks={"SPEEDS": [(0, 1.0, 0, 0), (64, 0.75, 2, 0), (80, 1.25, 2, 0),
                            (112, 1.0, 1, 0)]}, seed=22)


def pm003():
    prog = ["Am", "F", "C", "G"]
    brk = ["F", "G", "Em", "Am"]
    return tune("PM003", "Tidal Circuit", "Trance", "trance", "A", "minor", [(0, 138)], [
        S("intro", 8, prog, {"kick", "hat", "bass"}, 1),
        S("build", 4, prog, {"kick", "hat16", "roll", "riser", "arp"}, 2),
        S("drop", 8, prog, {"kick", "snare", "hat", "ohat", "bass", "arp", "pad", "lead", "crash"}, 3),
        S("breakdown", 8, brk, {"pad", "arp", "lead"}, 1),
        S("build", 4, brk, {"pad", "arp", "roll", "riser"}, 2),
        S("drop", 16, prog, {"kick", "snare", "hat", "hat16", "ohat", "bass", "arp", "pad", "lead",
                             "crash", "impact"}, 3),
        S("outro", 8, prog, {"kick", "hat", "bass"}, 1),
    ], gimmicks={"SCROLLS": [(0, 1.0), (112, 0.5), (144, 1.0)]}, seed=33, music_ext=".mp3")


def pm004():
    prog = ["C", "Am", "F", "G"]
    bridge = ["Dm", "G", "Em", "Am"]
    return tune("PM004", "Paper Comets", "Chiptune", "chip", "C", "major", [(0, 110)], [
        S("intro", 4, prog, {"arp", "bass"}, 0),
        S("theme", 8, prog, DRUMS | {"bass", "lead"}, 2),
        S("theme2", 8, prog, DRUMS | {"bass", "lead", "arp"}, 2),
        S("bridge", 8, bridge, {"hat", "bass", "pad", "lead"}, 1),
        S("finale", 8, prog, DRUMS | {"bass", "lead", "arp", "crash"}, 3),
        S("coda", 4, ["F", "G", "C", "C"], {"kick", "hat", "arp", "lead"}, 1),
    ], gimmicks={"SCROLLS": [(0, 1.0), (48, 2.0), (52, 1.0), (80, 2.0), (84, 1.0)]}, seed=44)


def pm005():
    prog = ["Dm", "Bb", "F", "C"]
    brk = ["Gm", "Bb", "Dm", "A"]
    return tune("PM005", "Basalt Run", "Drum and Bass", "dnb", "D", "minor", [(0, 172)], [
        S("intro", 8, prog, {"pad", "hat"}, 0),
        S("build", 8, prog, {"hat16", "bass", "pad", "roll", "riser"}, 2),
        S("drop", 16, prog, {"kick", "snare", "hat", "hat16", "bass", "stab", "crash", "impact"}, 3),
        S("break", 8, brk, {"pad", "lead", "hat"}, 1),
        S("build", 8, brk, {"kick", "bass", "roll", "riser", "pad"}, 2),
        S("drop", 16, prog, {"kick", "snare", "hat", "hat16", "ohat", "bass", "stab", "lead", "crash"}, 3),
        S("outro", 8, prog, {"pad", "hat", "kick"}, 1),
    ], gimmicks={"SPEEDS": [(0, 1.0, 0, 0), (128, 0.8, 4, 0), (192, 1.0, 4, 0)]},
        seed=55, music_ext=".mp3")


def pm006():
    chords = ["Fmaj7", "Em7", "Dm7", "Cmaj7"]
    return tune("PM006", "Velvet Static", "Lo-Fi", "lofi", "C", "major", [(0, 86), (64, 128)], [
        S("intro", 4, chords, {"stab", "crackle"}, 0),
        S("verse", 8, chords, DRUMS | {"bass", "stab", "crackle"}, 1),
        S("hook", 4, chords, DRUMS | {"bass", "stab", "lead", "crackle"}, 2),
        S("lift", 8, chords, DRUMS | {"hat16", "bass", "stab", "crash"}, 2, style="lofi_house"),
        S("peak", 8, chords, DRUMS | {"hat16", "bass", "stab", "lead", "crash"}, 3, style="lofi_house"),
        S("outro", 4, chords, {"stab", "crackle", "kick_half", "pad"}, 0, style="lofi_house"),
    ], gimmicks={"SPEEDS": [(0, 1.0, 0, 0), (64, 0.7, 0, 0), (65, 1.0, 4, 0)]},
        seed=66, music_ext=".mp3")


def pm007():
    prog = ["Em", "C", "G", "D"]
    brk = ["C", "D", "Bm", "Em"]
    # Bars 12-27 and 40-55 are the drops; each drop halts twice (the stops).
    return tune("PM007", "Glass Meridian", "Hard Trance", "hardtrance", "E", "minor", [(0, 150)], [
        S("intro", 8, prog, {"kick", "hat", "bass"}, 1),
        S("build", 4, prog, {"kick", "hat16", "roll", "riser", "arp"}, 2),
        S("drop", 16, prog, FULL | {"arp", "pad", "impact"}, 3),
        S("break", 8, brk, {"pad", "lead"}, 1),
        S("build", 4, brk, {"pad", "arp", "roll", "riser"}, 2),
        S("drop", 16, prog, FULL | {"arp", "pad", "impact"}, 3),
        S("outro", 8, prog, {"kick", "hat", "bass"}, 1),
    ], stops=[(79.5, 0.4), (107.5, 0.8), (159.5, 0.8), (191.5, 0.4), (219.5, 0.4)],
        gimmicks={"SCROLLS": [(0, 1.0), (112, 0.5), (144, 1.0)],
                  "SPEEDS": [(0, 1.0, 0, 0), (144, 1.5, 8, 0), (160, 1.0, 2, 0)]}, seed=77)


TUNES = [pm001, pm002, pm003, pm004, pm005, pm006, pm007]
