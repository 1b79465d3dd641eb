#!/usr/bin/python3
"""Writes content/packs.tsv, the table the game checks the original tune packs against:
pack code, title, and the MD5 digests of its chart, picture and music, read from the files
in content/packs (never typed by hand). Run by make_packs.py; run it alone after editing a
pack's files by hand."""
import hashlib
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
CONTENT = os.path.normpath(os.path.join(HERE, ".."))
PACKS = os.path.join(CONTENT, "packs")
TABLE = os.path.join(CONTENT, "packs.tsv")
CODES = [f"PM00{k}" for k in range(1, 8)]
MUSIC_EXT = {"PM001": ".ogg", "PM002": ".ogg", "PM003": ".mp3", "PM004": ".ogg",
             "PM005": ".mp3", "PM006": ".mp3", "PM007": ".ogg"}


def md5(path):
    h = hashlib.md5()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 16), b""):
            h.update(chunk)
    return h.hexdigest()


def pack_files(code):
    """(title, chart, picture, music) of a pack, from the one .ssc file in its folder."""
    folder = os.path.join(PACKS, code)
    sscs = sorted(n for n in os.listdir(folder) if n.endswith(".ssc"))
    if len(sscs) != 1:
        raise SystemExit(f"{folder}: expected one .ssc file, found {len(sscs)}")
    title = sscs[0][:-4]
    files = [os.path.join(folder, title + ext) for ext in (".ssc", ".png", MUSIC_EXT[code])]
    for f in files:
        if not os.path.isfile(f):
            raise SystemExit(f"{code}: missing {f}")
    return title, files


def write_table():
    lines = ["# Written by content/tools/digests.py from the files in content/packs.",
             "code\ttitle\tchart_md5\tpicture_md5\tmusic_md5"]
    for code in CODES:
        title, files = pack_files(code)
        lines.append("\t".join([code, title] + [md5(f) for f in files]))
    part = TABLE + ".part"
    with open(part, "w", encoding="utf-8", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(part, TABLE)


if __name__ == "__main__":
    write_table()
    print("wrote", TABLE, file=sys.stderr)
