"""Step charts made from a tune's note events, and the .ssc file that carries them.

Every step is taken from an event of the music (a kick, a snare, a note of the lead...), so
it lies on the music's beat by construction. A chart level says which instruments it
follows and how close steps may come; a small two-foot model then places the steps on
panels the way a player's feet can reach them: feet alternate, each foot keeps to its side,
no crossovers, at most two panels at once, and nothing else lands on a held panel."""
import bisect
import math

import numpy as np

GRID = 48  # steps lie on 1/48 beat: 192 rows per measure at most
MINE_CLEAR = 0.45  # seconds: wider than the widest judgement window (a Miss after 417 ms)

# Panel order in a row: down-left, up-left, centre, up-right, down-right (then pad two).
UP = {1, 3, 6, 8}

# What each level follows, the closest two steps may come (beats), and what it may use.
LEVELS = [
    dict(name="Beginner", follow={"kick"}, gap=1.0, quiet_gap=2.0, holds=True, rolls=False,
         mines=False, jumps=False, run=0),
    dict(name="Easy", follow={"kick", "snare"}, gap=0.5, quiet_gap=1.0, holds=True,
         rolls=False, mines=False, jumps=True, run=2),
    dict(name="Medium", follow={"kick", "snare", "lead"}, gap=0.5, quiet_gap=0.5, holds=True,
         rolls=True, mines=True, jumps=True, run=6),
    dict(name="Hard", follow={"kick", "snare", "lead", "bass", "hat"}, gap=0.25, quiet_gap=0.5,
         holds=True, rolls=True, mines=True, jumps=True, run=4),
    dict(name="Challenge", follow={"kick", "snare", "lead", "bass", "hat", "arp", "stab"},
         gap=0.25, quiet_gap=0.25, holds=True, rolls=True, mines=True, jumps=True, run=16),
]

ROLE = {"kick": "kick", "snare": "snare", "clap": "snare", "hat": "hat", "ohat": "hat",
        "bass": "bass", "lead": "lead", "brass": "lead", "arp": "arp", "acid": "arp",
        "pluck": "stab", "stab_saw": "stab", "clav": "stab", "epiano": "stab"}


def role_of(inst):
    if inst.endswith("pad") or inst == "organ":
        return "pad"
    for prefix in ("kick", "snare", "clap", "ohat", "hat", "bass", "lead", "chip_lead",
                   "chip_arp", "chip_bass", "chip_kick", "chip_snare", "chip_hat"):
        if inst.startswith(prefix):
            base = prefix.replace("chip_", "")
            return ROLE.get(base, base)
    return ROLE.get(inst, inst.split("_")[0])


def q(beat):
    return int(round(beat * GRID))


class Feet:
    """Where the feet stand; picks panels for steps so the chart stays playable."""

    def __init__(self, panels, rng):
        self.panels = panels
        self.rng = rng
        self.region = 0
        self.pos = {"L": None, "R": None}
        self.next = "L"
        self.held = {}  # panel -> end tick

    def sides(self):
        """Panels of each foot in the current region (double play moves across the pads)."""
        off = [0, 2, 5][self.region] if self.panels == 10 else 0
        if self.panels == 10 and self.region == 1:
            return [2, 3, 4], [5, 6, 7]
        return [off + 0, off + 1, off + 2], [off + 2, off + 3, off + 4]

    def free(self, tick):
        self.held = {p: e for p, e in self.held.items() if e > tick}

    def step(self, tick, pitch_dir=0, foot=None):
        self.free(tick)
        held_feet = {f for f, p in self.pos.items() if p in self.held}
        foot = foot or self.next
        if foot in held_feet:
            foot = "L" if foot == "R" else "R"
        if foot in held_feet:
            return None
        L, R = self.sides()
        cands = [p for p in (L if foot == "L" else R)
                 if p not in self.held and p != self.pos["L" if foot == "R" else "R"]]
        if not cands:
            return None
        if len(cands) > 1 and self.pos[foot] in cands:
            cands.remove(self.pos[foot])  # move rather than tap the same panel again
        if pitch_dir and len(cands) > 1:
            want = [p for p in cands if (p % 5 in (1, 3)) == (pitch_dir > 0)]
            cands = want or cands
        p = int(self.rng.choice(cands))
        self.pos[foot] = p
        if not held_feet:
            self.next = "R" if foot == "L" else "L"
        return p

    def jump(self, tick):
        self.free(tick)
        if self.held:
            return None
        L, R = self.sides()
        a = int(self.rng.choice(L[:2]))
        b = int(self.rng.choice(R[1:]))
        self.pos = {"L": a, "R": b}
        return (a, b)


def pick_events(piece, level):
    """The events the chart follows, thinned to the level's closest spacing."""
    lv = LEVELS[level]
    last_beat = piece.beats - 4
    chosen = {}
    prio = {"kick": 0, "snare": 1, "lead": 2, "bass": 3, "stab": 4, "arp": 5, "hat": 6}
    for e in piece.events:
        role = role_of(e.inst)
        if role not in lv["follow"] or e.beat < 4 or e.beat >= last_beat or e.vel < 0.4:
            continue
        sec = piece.sections[e.section]
        if sec.energy == 0 and level < 3 and role != "kick":
            continue
        t = q(e.beat)
        if t not in chosen or prio[role] < prio[role_of(chosen[t].inst)]:
            chosen[t] = e
    # Thin by importance: kicks first, then snares, the lead..., each kept only when no
    # step already kept lies closer than the level allows (so an off-beat hat never
    # pushes out the kick on the beat after it).
    kept = []
    order = sorted(chosen, key=lambda t: (prio[role_of(chosen[t].inst)], t % GRID != 0, t))
    for t in order:
        e = chosen[t]
        gap = q(lv["gap"] if piece.sections[e.section].energy >= 2 else lv["quiet_gap"])
        i = bisect.bisect(kept, t)
        if (i > 0 and t - kept[i - 1] < gap) or (i < len(kept) and kept[i] - t < gap):
            continue
        kept.insert(i, t)
    out, last, run = [], -10 ** 9, 0
    for t in kept:
        if t - last <= q(0.25):
            run += 1
            if run > lv["run"]:
                continue
        else:
            run = 0
        out.append(chosen[t])
        last = t
    return out


def hold_spans(piece, level):
    """Long notes the chart may hold, with their end ticks: long lead notes, and the pad's
    chord at the start of every fourth bar (held longer where the drums rest)."""
    lv = LEVELS[level]
    spans = []
    for e in piece.events:
        role = role_of(e.inst)
        sec = piece.sections[e.section]
        if e.beat < 4 or e.beat + e.length > piece.beats - 4:
            continue
        if role == "lead" and e.length >= (1.4 if level <= 1 else 0.9) and level >= 1:
            spans.append((q(e.beat), q(e.beat + min(e.length, 4) - 0.25), "hold"))
        elif role == "pad" and e.beat % 16 == 0:
            calm = sec.energy <= 1 and "kick" not in sec.layers
            spans.append((q(e.beat), q(e.beat + (3 if calm else 2)), "hold"))
    if lv["rolls"]:
        starts = piece.section_starts()
        for si, sec in enumerate(piece.sections):
            if "roll" in sec.layers:
                b0 = starts[si] + (sec.bars - 2) * 4
                spans.append((q(b0), q(b0 + 7), "roll"))
    return spans


def make_chart(piece, level, panels, seed):
    """Notes of one chart: {tick: {panel: char}} with '1' taps, '2'/'4' heads, '3' tails, 'M'."""
    rng = np.random.default_rng(seed)
    lv = LEVELS[level]
    feet = Feet(panels, rng)
    rows = {}
    events = pick_events(piece, level)
    spans = hold_spans(piece, level) if lv["holds"] else []
    span_at = {s[0]: s for s in spans}
    starts = piece.section_starts()
    section_ticks = {q(b) for b in starts}
    busy_until = -1
    last_pitch = None
    phrase = -1

    def put(t, p, ch):
        rows.setdefault(t, {})[p] = ch

    for e in events:
        t = q(e.beat)
        feet.free(t)
        if panels == 10:
            ph = int(e.beat // 8)
            if ph != phrase:
                phrase = ph
                if not feet.held:
                    feet.region = [1, 0, 1, 2][ph % 4] if level >= 1 else [0, 1, 2, 1][ph % 4]
        role = role_of(e.inst)
        pitch_dir = 0
        if role == "lead":
            if last_pitch is not None:
                pitch_dir = (e.pitch > last_pitch) - (e.pitch < last_pitch)
            last_pitch = e.pitch
        if t < busy_until and level == 0:
            continue
        jump = lv["jumps"] and (t in section_ticks and piece.sections[e.section].energy >= 2
                                or (level >= 3 and role == "kick" and "crash" in
                                    piece.sections[e.section].layers and e.beat % 8 == 0))
        if jump:
            pair = feet.jump(t)
            if pair:
                for p in pair:
                    put(t, p, "1")
                continue
        span = span_at.get(t)
        if span and span[1] > t + q(0.5):
            allowed = span[2] == "hold" or lv["rolls"]
            if allowed and not feet.held:
                p = feet.step(t, pitch_dir)
                if p is not None:
                    put(t, p, "2" if span[2] == "hold" else "4")
                    put(span[1], p, "3")
                    feet.held[p] = span[1] + 1
                    busy_until = span[1] + q(0.5)
                    continue
        if level <= 1 and feet.held:
            continue  # easy charts keep the other foot still during a hold
        p = feet.step(t, pitch_dir)
        if p is None or (t in rows and (len(rows[t]) >= 2 or p in rows[t])):
            continue
        if t in rows and any(c == "3" for c in rows[t].values()):
            continue
        put(t, p, "1")

    # Rolls: a roll may start where no event starts a step; add its head here.
    if lv["rolls"]:
        for t0, t1, kind in spans:
            if kind != "roll" or t0 in rows:
                continue
            feet.held.clear()
            clash = [t for t in rows if t0 <= t <= t1 + q(0.25)]
            for t in clash:
                del rows[t]
            p = feet.step(t0)
            put(t0, p, "4")
            put(t1, p, "3")
            feet.held[p] = t1 + 1
    if lv["mines"]:
        add_mines(piece, rows, panels, rng, level)
    return rows


def add_mines(piece, rows, panels, rng, level):
    """Mines on off-beat eighths, on panels that no step or hold needs close by: nothing on
    the mine's panel within MINE_CLEAR seconds, so a press judged on that panel, however
    early or late, never lands on the mine."""
    held = []
    for t, r in rows.items():
        for p, ch in r.items():
            if ch in "24":
                end = min(tt for tt, rr in rows.items() if tt > t and rr.get(p) == "3")
                held.append((p, t, end))
    every = {2: 6, 3: 4, 4: 3}[level]
    count = 0
    for bar in range(2, piece.beats // 4 - 2):
        for half in range(1, 8, 2):
            beat = bar * 4 + half * 0.5
            t = q(beat)
            keep = q(MINE_CLEAR * piece.tempo.bpm_at(beat) / 60.0)
            if len(rows.get(t, {})) > (0 if level == 2 else 1):
                continue
            count += 1
            if count % every:
                continue
            near = set()
            for tt in range(t - keep, t + keep + 1):
                near |= set(rows.get(tt, {}))
            near |= {p for p, a, b in held if a - keep <= t <= b + keep}
            free = [p for p in range(panels) if p not in near]
            if free:
                rows.setdefault(t, {})[int(rng.choice(free))] = "M"


def meter_of(piece, rows):
    """Difficulty from the densest eight bars (steps per second, jumps count double)."""
    tm = piece.tempo
    times = []
    for t, r in rows.items():
        steps = sum(1 for ch in r.values() if ch in "124")
        times += [tm.time(t / GRID)] * steps
    times.sort()
    if not times:
        return 1
    window = 8 * 4 * 60.0 / tm.bpms[0][1]
    best = 0
    j = 0
    for i in range(len(times)):
        while times[i] - times[j] > window:
            j += 1
        best = max(best, i - j + 1)
    nps = best / window
    return int(max(1, min(18, round(1.9 * nps - 0.5))))


# ---------------------------------------------------------------- .ssc writing

def fmt(v):
    return f"{v:.3f}"


def rows_per_measure(ticks):
    for r in (4, 8, 12, 16, 24, 32, 48, 64, 96, 192):
        if all((t * r) % 192 == 0 for t in ticks):
            return r
    return 192


def notes_text(rows, panels, beats):
    measures = int(math.ceil(beats / 4))
    per = 4 * GRID
    out = []
    for m in range(measures):
        ticks = [t - m * per for t in rows if m * per <= t < (m + 1) * per]
        r = rows_per_measure(ticks)
        lines = []
        for k in range(r):
            t = m * per + k * per // r
            row = ["0"] * panels
            for p, ch in rows.get(t, {}).items():
                row[p] = ch
            lines.append("".join(row))
        if m == 0:
            out.append("// measure 1")
        else:
            out.append(f",  // measure {m + 1}")
        out += lines
    return "\r\n".join(out) + "\r\n"


def timing_tags(piece, gimmicks):
    tm = piece.tempo
    bpms = ",\r\n".join(f"{fmt(b)}={fmt(v)}" for b, v in tm.bpms)
    stops = ",\r\n".join(f"{fmt(b)}={fmt(v)}" for b, v in tm.stops)
    scrolls = gimmicks.get("SCROLLS", [(0, 1.0)])
    speeds = gimmicks.get("SPEEDS", [(0, 1.0, 0, 0)])
    return [
        ("OFFSET", f"{-tm.lead:.6f}"),
        ("BPMS", bpms),
        ("STOPS", stops),
        ("DELAYS", ""),
        ("WARPS", ""),
        ("TIMESIGNATURES", "0.000=4=4"),
        ("TICKCOUNTS", "0.000=4"),
        ("COMBOS", "0.000=1"),
        ("SPEEDS", ",\r\n".join(f"{fmt(b)}={fmt(r)}={fmt(l)}={u}" for b, r, l, u in speeds)),
        ("SCROLLS", ",\r\n".join(f"{fmt(b)}={fmt(v)}" for b, v in scrolls)),
        ("FAKES", ""),
        ("LABELS", "0.000=Song Start"),
    ]


def ssc_text(piece, charts, sample_start, sample_length):
    """charts: list of dicts with style ('pump-single'/'pump-double'), difficulty, meter,
    rows, panels, own_timing (bool)."""
    title = piece.title
    bpms = sorted({int(round(b)) for _, b in piece.tempo.bpms})
    display = ":".join(str(b) for b in ([bpms[0], bpms[-1]] if len(bpms) > 1 else bpms))
    head = [("VERSION", "0.83"), ("TITLE", title), ("SUBTITLE", ""), ("ARTIST", "Pellomira"),
            ("TITLETRANSLIT", ""), ("SUBTITLETRANSLIT", ""), ("ARTISTTRANSLIT", ""),
            ("GENRE", piece.genre), ("ORIGIN", "Pellomira"), ("CREDIT", "Pellomira"),
            ("BANNER", title + ".png"), ("BACKGROUND", title + ".png"), ("PREVIEWVID", ""),
            ("JACKET", ""), ("CDIMAGE", ""), ("DISCIMAGE", ""), ("LYRICSPATH", ""),
            ("CDTITLE", ""), ("MUSIC", title + piece.music_ext),
            ("SAMPLESTART", f"{sample_start:.3f}"), ("SAMPLELENGTH", f"{sample_length:.3f}"),
            ("SELECTABLE", "YES"), ("DISPLAYBPM", display), ("SONGCATEGORY", "Original Tunes")]
    head += timing_tags(piece, {})
    head += [("BGCHANGES", ""), ("KEYSOUNDS", ""), ("ATTACKS", "")]
    lines = [f"#{k}:{v};" for k, v in head]
    for c in charts:
        lines.append("")
        lines.append(f"//---------------{c['style']} - {c['difficulty']}----------------")
        tags = [("NOTEDATA", ""), ("CHARTNAME", ""), ("STEPSTYPE", c["style"]),
                ("DESCRIPTION", f"{c['difficulty']} {c['meter']}"), ("CHARTSTYLE", ""),
                ("DIFFICULTY", c["difficulty"]), ("METER", str(c["meter"])),
                ("CREDIT", "Pellomira")]
        if c["own_timing"]:
            tags += timing_tags(piece, piece.gimmicks)
        lines += [f"#{k}:{v};" for k, v in tags]
        lines.append("#NOTES:\r\n" + notes_text(c["rows"], c["panels"], piece.beats) + ";")
    return "\r\n".join(lines) + "\r\n"
