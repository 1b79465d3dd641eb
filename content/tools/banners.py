"""Banner pictures of the original tunes, in the game's look: a dark field of hexagons
with a glow in the tune's colour and the title in large display type. Drawn as SVG and
rendered with rsvg-convert using only the fonts the project ships."""
import math
import os
import random
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ASSETS = os.path.normpath(os.path.join(HERE, "..", "..", "assets"))
W, H = 690, 390

# Accent colours per tune: glow, second glow.
COLORS = {
    "PM001": ("#ffb43a", "#ff3d9a"), "PM002": ("#ff8a3a", "#ffd23f"),
    "PM003": ("#38e4ff", "#3a6bff"), "PM004": ("#9dff8a", "#38e4ff"),
    "PM005": ("#ff3d4a", "#ff8a3a"), "PM006": ("#c48aff", "#ff7ab8"),
    "PM007": ("#7ff3ff", "#ffffff"),
}


def hexagon(cx, cy, r):
    return " ".join(f"{cx + r * math.cos(math.radians(30 + 60 * k)):.1f},"
                    f"{cy + r * math.sin(math.radians(30 + 60 * k)):.1f}" for k in range(6))


def svg(code, title, genre, bpm_text):
    glow, glow2 = COLORS[code]
    rnd = random.Random(code)
    cells = []
    r = 34
    dx, dy = r * math.sqrt(3), r * 1.5
    for row in range(-1, int(H / dy) + 2):
        for col in range(-1, int(W / dx) + 2):
            cx = col * dx + (dx / 2 if row % 2 else 0)
            cy = row * dy
            d = math.hypot((cx - W * 0.72) / W, (cy - H * 0.35) / H)
            lit = max(0.0, 0.9 - d * 1.6) * (0.5 + 0.5 * rnd.random())
            fill = glow if rnd.random() < 0.5 else glow2
            cells.append(f'<polygon points="{hexagon(cx, cy, r - 3)}" fill="{fill}" '
                         f'fill-opacity="{0.04 + 0.22 * lit:.3f}" stroke="{glow}" '
                         f'stroke-opacity="{0.10 + 0.5 * lit:.3f}" stroke-width="1.5"/>')
    size = 66 if len(title) <= 14 else 56
    words = title.upper().split()
    lines = [" ".join(words)] if len(title) <= 14 else [words[0], " ".join(words[1:])]
    y0 = 238 if len(lines) == 1 else 190
    text = []
    for i, line in enumerate(lines):
        y = y0 + i * (size + 4)
        common = (f'x="40" y="{y}" font-family="League Spartan" font-weight="900" '
                  f'font-size="{size}" letter-spacing="2"')
        text.append(f'<text {common} fill="none" stroke="{glow}" stroke-width="10" '
                    f'stroke-opacity="0.55" filter="url(#blur)">{line}</text>')
        text.append(f'<text {common} fill="url(#ink)" stroke="#070a17" stroke-width="3" '
                    f'paint-order="stroke">{line}</text>')
    sub_y = y0 + (len(lines) - 1) * (size + 4) + 46
    return f"""<svg xmlns="http://www.w3.org/2000/svg" width="{W}" height="{H}" viewBox="0 0 {W} {H}">
<defs>
 <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
  <stop offset="0" stop-color="#1a2150"/><stop offset="0.55" stop-color="#0d1330"/>
  <stop offset="1" stop-color="#070a17"/></linearGradient>
 <radialGradient id="halo" cx="0.8" cy="0.33" r="0.6">
  <stop offset="0" stop-color="{glow}" stop-opacity="0.55"/>
  <stop offset="0.5" stop-color="{glow2}" stop-opacity="0.12"/>
  <stop offset="1" stop-color="{glow2}" stop-opacity="0"/></radialGradient>
 <linearGradient id="ink" x1="0" y1="0" x2="0" y2="1">
  <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="{glow}"/></linearGradient>
 <linearGradient id="shade" x1="0" y1="0.3" x2="0.6" y2="1">
  <stop offset="0" stop-color="#070a17" stop-opacity="0"/>
  <stop offset="0.6" stop-color="#070a17" stop-opacity="0.75"/>
  <stop offset="1" stop-color="#070a17" stop-opacity="0.9"/></linearGradient>
 <filter id="blur" x="-10%" y="-30%" width="120%" height="160%"><feGaussianBlur stdDeviation="6"/></filter>
</defs>
<rect width="{W}" height="{H}" fill="url(#bg)"/>
<rect width="{W}" height="{H}" fill="url(#halo)"/>
{''.join(cells)}
<rect width="{W}" height="{H}" fill="url(#shade)"/>
<polygon points="{hexagon(W * 0.8, H * 0.33, 84)}" fill="none" stroke="{glow}" stroke-width="6"
 stroke-opacity="0.9" filter="url(#blur)"/>
<polygon points="{hexagon(W * 0.8, H * 0.33, 84)}" fill="{glow}" fill-opacity="0.10" stroke="#ffffff"
 stroke-width="2.5"/>
<polygon points="{hexagon(W * 0.8, H * 0.33, 54)}" fill="none" stroke="{glow2}" stroke-width="2"
 stroke-opacity="0.8"/>
{''.join(text)}
<rect x="40" y="{sub_y - 24}" width="4" height="30" fill="{glow}"/>
<text x="54" y="{sub_y}" font-family="DejaVu Sans" font-weight="700" font-size="22" fill="#e8f0ff"
 letter-spacing="1">{genre.upper()}  ·  {bpm_text} BPM</text>
<text x="{W - 24}" y="{H - 22}" text-anchor="end" font-family="League Spartan" font-weight="800"
 font-size="18" fill="#ffffff" fill-opacity="0.7" letter-spacing="3">PELLOMIRA ORIGINAL</text>
<rect x="3" y="3" width="{W - 6}" height="{H - 6}" fill="none" stroke="{glow}" stroke-opacity="0.6"
 stroke-width="2"/>
</svg>"""


def render(code, title, genre, bpm_text, out_png, keep_svg=None):
    with tempfile.TemporaryDirectory() as tmp:
        conf = os.path.join(tmp, "fonts.conf")
        with open(conf, "w") as f:
            f.write(f"""<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig><dir>{ASSETS}/fonts</dir><dir>{ASSETS}/src/fonts</dir>
<cachedir>{tmp}/cache</cachedir></fontconfig>""")
        src = keep_svg or os.path.join(tmp, "banner.svg")
        with open(src, "w") as f:
            f.write(svg(code, title, genre, bpm_text))
        part = out_png + ".part"
        subprocess.run(["rsvg-convert", "--format=png", "--output", part, src], check=True,
                       env=dict(os.environ, FONTCONFIG_FILE=conf))
        os.replace(part, out_png)
