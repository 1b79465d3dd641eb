#!/usr/bin/python3
"""Makes the seven original tune packs from their descriptions in tunes.py:
content/packs/PM00k/<Title>.ssc, <Title>.png and <Title>.ogg|.mp3, then the digest table.

    content/tools/make_packs.py            all packs
    content/tools/make_packs.py PM003 ...  only these (the table is always rewritten)

Needs numpy, scipy, oggenc, lame and rsvg-convert. Takes about a minute per tune."""
import multiprocessing
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import tunes  # noqa: E402  (puts the sound kit of assets/src/audio on the path)
import arrange  # noqa: E402
import banners  # noqa: E402
import charts  # noqa: E402
import digests  # noqa: E402
import synth  # noqa: E402

PACKS = os.path.normpath(os.path.join(HERE, "..", "packs"))
TARGET_LUFS = -14.0
SAMPLE_LENGTH = 15.0
SINGLE_LEVELS = [0, 1, 2, 3, 4]
DOUBLE_LEVELS = [1, 3, 4]


def write_text(path, text):
    part = path + ".part"
    with open(part, "w", encoding="utf-8", newline="") as f:
        f.write(text)
    os.replace(part, path)


def build_charts(piece):
    out = []
    for style, panels, levels in (("pump-single", 5, SINGLE_LEVELS),
                                  ("pump-double", 10, DOUBLE_LEVELS)):
        last = 0
        for k, level in enumerate(levels):
            seed = sum(map(ord, piece.code)) * 31 + panels * 7 + level
            rows = charts.make_chart(piece, level, panels, seed)
            meter = min(max(charts.meter_of(piece, rows) + (1 if panels == 10 else 0), last + 1), 18)
            last = meter
            out.append(dict(style=style, difficulty=charts.LEVELS[level]["name"], meter=meter,
                            rows=rows, panels=panels,
                            own_timing=bool(piece.gimmicks) and level >= 3))
    return out


def sample_start(piece):
    starts = piece.section_starts()
    for b, sec in zip(starts, piece.sections):
        if sec.energy >= 3:
            return piece.tempo.time(b)
    return piece.tempo.time(starts[len(starts) // 2])


def make(factory):
    piece = factory()
    arrange.Composer(piece).compose()
    folder = os.path.join(PACKS, piece.code)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        if not name.startswith(piece.title + "."):
            os.remove(os.path.join(folder, name))  # files of an older title
    mix, _ = arrange.render(piece)
    mix = synth.master(mix, TARGET_LUFS)
    music = os.path.join(folder, piece.title + piece.music_ext)
    synth.encode(mix, music, quality=6, tags={"title": piece.title, "artist": "Pellomira"})
    chart_list = build_charts(piece)
    write_text(os.path.join(folder, piece.title + ".ssc"),
               charts.ssc_text(piece, chart_list, sample_start(piece), SAMPLE_LENGTH))
    bpms = sorted({int(round(b)) for _, b in piece.tempo.bpms})
    banners.render(piece.code, piece.title, piece.genre, "-".join(map(str, bpms)),
                   os.path.join(folder, piece.title + ".png"))
    meters = ", ".join(f"{c['style'][5]}{c['meter']}" for c in chart_list)
    return (f"{piece.code} {piece.title}: {len(mix) / synth.SR:.1f} s, "
            f"{synth.loudness(mix):.1f} LUFS, peak {synth.true_peak_db(mix):.1f} dBTP; charts {meters}")


def main(argv):
    wanted = set(argv)
    todo = [f for f in tunes.TUNES if not wanted or f().code in wanted]
    with multiprocessing.Pool(min(len(todo), os.cpu_count() or 1)) as pool:
        for line in pool.imap(make, todo):
            print(line, flush=True)
    digests.write_table()
    print("wrote", digests.TABLE)


if __name__ == "__main__":
    main(sys.argv[1:])
