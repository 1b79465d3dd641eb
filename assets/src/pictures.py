#!/usr/bin/python3
"""Draws every picture of the game as an SVG strip of frames and writes the picture table.

Each picture is declared once with @picture: its role, its PNG file (relative to assets/),
its frame count, frame size and origin, and one line that says where the game shows it.
From these declarations this script writes
  assets/src/svg/<file>.svg   the source of every PNG (rendered by assets/src/render),
  assets/roles/pictures.tsv   the table the engine loads pictures by,
  assets/roles/fonts.tsv      the fonts, from FONTS below,
  assets/roles/README.md      where each role is used.
Usage: pictures.py ASSETS_DIR
"""
import math
import os
import sys

from svgkit import (CYAN, DUSK, GOLD, INK, MAGENTA, NIGHT, PANEL, TEXT, WHITE, Doc,
                    chamfer_path, f, hex_points, hexbar_path, hexfield, text)

PICTURES = []


def picture(role, file, frames, size, origin, use):
    def register(draw):
        PICTURES.append(dict(role=role, file=file, frames=frames, width=size[0],
                             height=size[1], ox=origin[0], oy=origin[1], use=use, draw=draw))
        return draw
    return register


# ---------------------------------------------------------------------------------------
# Shapes shared by notes, receptors and pads

# An arrow pointing up, centred on (0, 0); rotated for the four diagonal panels.
ARROW = [(0, -21), (19, -2), (8, -2), (8, 19), (-8, 19), (-8, -2), (-19, -2)]
TURN = {"up_left": -45, "up_right": 45, "down_right": 135, "down_left": -135}
PANEL_COLOR = {"down_left": "blue", "down_right": "blue", "up_left": "red", "up_right": "red",
               "center": "yellow"}
PANELS = ["down_left", "up_left", "center", "up_right", "down_right"]


def arrow_points(scale=1.0):
    return " ".join(f"{f(x * scale)},{f(y * scale)}" for x, y in ARROW)


def pulse(i, frames=6):
    """0..1 brightness of animation frame i, one smooth cycle over the frames."""
    return 0.5 + 0.5 * math.cos(2 * math.pi * i / frames)


def note_shape(d, panel, cx, cy, scale, i, style="tap"):
    """The symbol of a panel: a diagonal arrow, or a hexagon for the centre.
    style tap: solid colour; receptor: dark with a light rim; glow: all light."""
    main, light, dark = PANEL[PANEL_COLOR[panel]]
    if panel == "center":
        outer = f'<polygon points="{hex_points(0, 0, 22 * scale)}"'
        inner = f'<polygon points="{hex_points(0, 0, 10 * scale)}"'
        rot = ""
    else:
        outer = f'<polygon points="{arrow_points(1.15 * scale)}" stroke-linejoin="round"'
        inner = f'<polygon points="{arrow_points(0.5 * scale)}" stroke-linejoin="round"'
        rot = f" rotate({TURN[panel]})"
    g = f'<g transform="translate({f(cx)},{f(cy)}){rot}">'
    if style == "tap":
        fill = d.linear([(0, light), (0.45, main), (1, dark)], 0, 0, 0, 1)
        shine = 0.15 + 0.45 * pulse(i)
        return (g + outer + f' fill="none" stroke="{INK}" stroke-width="{f(6 * scale)}"/>'
                + outer + f' fill="{fill}" stroke="{WHITE}" stroke-width="{f(2.4 * scale)}"/>'
                + inner + f' fill="{WHITE}" fill-opacity="{f(shine)}" stroke="none"/></g>')
    if style == "receptor":
        return (g + outer + f' fill="{INK}" fill-opacity="0.55" stroke="{INK}" '
                f'stroke-width="{f(6 * scale)}"/>'
                + outer + f' fill="{main}" fill-opacity="0.18" stroke="#d8e4ff" '
                f'stroke-width="{f(2.6 * scale)}"/>'
                + inner + f' fill="none" stroke="{light}" stroke-opacity="0.7" '
                f'stroke-width="{f(1.6 * scale)}"/></g>')
    # glow
    return (g + f'<g filter="{d.blur(3 * scale)}">' + outer + f' fill="{light}" stroke="{WHITE}" '
            f'stroke-width="{f(4 * scale)}"/></g>'
            + outer + f' fill="{WHITE}" fill-opacity="0.85" stroke="{WHITE}" '
            f'stroke-width="{f(2 * scale)}"/></g>')


# ---------------------------------------------------------------------------------------
# Built-in noteskin: the sixteen pictures of a noteskin folder

# The receptor row is drawn at 66/52 of its size and its receptors must sit on the
# panels, which stand 64 screen pixels apart: 64 * 52 / 66 picture pixels.
RECEPTOR_SCALE = 1.2692307692307694
RECEPTOR_STEP = 64 / RECEPTOR_SCALE


@picture("noteskin_receptors", "noteskins/builtin/base.png", 2, (262, 60), (131, 30),
         "play screen, tutorial and step editor: receptor row of one pad; frame 0 receptors, "
         "frame 1 beat glow drawn over them")
def draw_base(d, i):
    out = ""
    if i == 0:
        out += (f'<path d="{hexbar_path(6, 12, 250, 36)}" fill="{INK}" fill-opacity="0.45" '
                f'stroke="{CYAN}" stroke-opacity="0.35" stroke-width="1.5"/>')
    for k, panel in enumerate(PANELS):
        cx = 131 + (k - 2) * RECEPTOR_STEP
        out += note_shape(d, panel, cx, 30, 1.0, 0, "receptor" if i == 0 else "glow")
    return out


def tap_role(panel):
    @picture(f"noteskin_{panel}", f"noteskins/builtin/{panel}.png", 6, (52, 52), (26, 26),
             f"play screen and tutorial: {panel.replace('_', '-')} tap note and hold head, animated"
             + ("; command window and results screen: the noteskin's preview" if panel == "up_left" else ""))
    def draw(d, i):
        return note_shape(d, panel, 26, 26, 1.0, i, "tap")


def hold_strip(d, panel, i, y0, y1):
    main, light, dark = PANEL[PANEL_COLOR[panel]]
    fill = d.linear([(0, dark), (0.3, main), (0.5, light), (0.7, main), (1, dark)], 0, 0, 1, 0)
    shine = 0.1 + 0.25 * pulse(i)
    return (f'<rect x="9" y="{f(y0)}" width="34" height="{f(y1 - y0)}" fill="{fill}" '
            f'fill-opacity="0.9"/>'
            f'<rect x="20" y="{f(y0)}" width="12" height="{f(y1 - y0)}" fill="{WHITE}" '
            f'fill-opacity="{f(shine)}"/>'
            f'<path d="M9.8,{f(y0)} V{f(y1)} M42.2,{f(y0)} V{f(y1)}" stroke="{WHITE}" '
            f'stroke-opacity="0.75" stroke-width="1.6"/>')


def body_role(panel):
    @picture(f"noteskin_{panel}_body", f"noteskins/builtin/{panel}_body.png", 6, (52, 52),
             (26, 0), f"play screen and tutorial: {panel.replace('_', '-')} hold body, "
             "stretched along the hold")
    def draw(d, i):
        return hold_strip(d, panel, i, 0, 52)


def bottom_role(panel):
    @picture(f"noteskin_{panel}_bottom", f"noteskins/builtin/{panel}_bottom.png", 6, (52, 52),
             (26, 29), f"play screen and tutorial: {panel.replace('_', '-')} hold end")
    def draw(d, i):
        main, light, dark = PANEL[PANEL_COLOR[panel]]
        end = (f'<path d="M9,29 L26,46 L43,29 Z" fill="{main}" stroke="{WHITE}" '
               f'stroke-width="1.6" stroke-linejoin="round"/>'
               f'<path d="M17,33 L26,42 L35,33 Z" fill="{light}" fill-opacity="{f(0.4 + 0.5 * pulse(i))}"/>')
        return hold_strip(d, panel, i, 0, 29.5) + end


for _panel in PANELS:
    tap_role(_panel)
for _panel in PANELS:
    body_role(_panel)
for _panel in PANELS:
    bottom_role(_panel)


# ---------------------------------------------------------------------------------------
# Play screen

@picture("play_receptor_flash", "pictures/play/receptor_flash.png", 5, (64, 64), (27, 38),
         "play screen and tutorial: flash of a receptor when its panel is hit, frames 0-4, "
         "added onto the screen")
def draw_flash(d, i):
    # The flash is placed 8 pixels below and a few left of its receptor; the origin
    # puts the light back on the receptor.
    a = 1 - 0.2 * i
    r = 16 + 3.2 * i
    return (f'<g opacity="{f(a)}"><circle cx="32" cy="32" r="{f(r + 4)}" fill="none" '
            f'stroke="{CYAN}" stroke-width="{f(10 - i)}" filter="{d.blur(4)}"/>'
            f'<polygon points="{hex_points(32, 32, r)}" fill="{WHITE}" fill-opacity="{f(0.55 - 0.1 * i)}" '
            f'stroke="{WHITE}" stroke-width="{f(4 - 0.6 * i)}"/></g>')


@picture("play_mine", "pictures/play/mine.png", 6, (56, 56), (28, 28),
         "play screen: mine note (drawn at 1.1); failure screen: the two turning mines")
def draw_mine(d, i):
    spin = 10 * i
    spikes = "".join(
        f'<polygon points="-4,-17 0,-26 4,-17" transform="rotate({f(60 * k + spin)})"/>'
        for k in range(6))
    core = d.radial([(0, "#ffd0d0"), (0.35, "#ff2d4a"), (1, "#4a0010")])
    return (f'<g transform="translate(28,28)"><g fill="#ff4060" stroke="{INK}" stroke-width="1.5">'
            f'{spikes}</g>'
            f'<circle r="18" fill="#1a0a12" stroke="{INK}" stroke-width="3"/>'
            f'<polygon points="{hex_points(0, 0, 14)}" fill="{core}" stroke="#ffb0b8" '
            f'stroke-width="1.5" transform="rotate({f(-spin)})"/>'
            f'<circle r="{f(3 + 2 * pulse(i))}" fill="{WHITE}"/></g>')


def pad_tile(d, color, kind, w, h, pressed, s):
    """A touch pad: a chamfered tile with its arrow, or a hexagon for the centre.
    kind: down or up (arrows of the right-hand side), or center."""
    main, light, dark = PANEL[color]
    cx, cy = w / 2, h / 2
    if kind == "center":
        tile = f'<polygon points="{hex_points(cx, cy, h / 2 - 5 * s)}"'
    else:
        tile = f'<path d="{chamfer_path(5 * s, 5 * s, w - 10 * s, h - 10 * s, 26 * s)}"'
    if pressed:
        fill = d.radial([(0, light), (0.6, main), (1, dark)], 0.5, 0.5, 0.7)
        back = (f'<g filter="{d.blur(5 * s)}">{tile} fill="{main}" fill-opacity="0.9"/></g>'
                f'{tile} fill="{fill}" fill-opacity="0.95" stroke="{WHITE}" '
                f'stroke-width="{f(3 * s)}"/>')
        sym_fill, sym_stroke = WHITE, dark
    else:
        back = (f'{tile} fill="{dark}" fill-opacity="0.55" stroke="{main}" '
                f'stroke-width="{f(4 * s)}"/>'
                f'{tile} fill="none" stroke="{light}" stroke-opacity="0.6" '
                f'stroke-width="{f(1.2 * s)}"/>')
        sym_fill, sym_stroke = main, light
    if kind == "center":
        sym = (f'<polygon points="{hex_points(cx, cy, 30 * s)}" fill="{sym_fill}" '
               f'stroke="{sym_stroke}" stroke-width="{f(3 * s)}"/>'
               f'<polygon points="{hex_points(cx, cy, 13 * s)}" fill="none" '
               f'stroke="{sym_stroke}" stroke-width="{f(3 * s)}"/>')
    else:
        turn = 135 if kind == "down" else 45
        sym = (f'<g transform="translate({f(cx)},{f(cy)}) rotate({turn})">'
               f'<polygon points="{arrow_points(2.6 * s)}" fill="{sym_fill}" stroke="{sym_stroke}" '
               f'stroke-width="{f(3.5 * s)}" stroke-linejoin="round"/></g>')
    return back + sym


def pad_role(role, file, color, kind, size, origin, use, s):
    @picture(role, file, 2, size, origin, use)
    def draw(d, i):
        return pad_tile(d, color, kind, size[0], size[1], i == 1, s)


pad_role("pad_corner_blue", "pictures/pads/corner_blue.png", "blue", "down", (156, 192), (78, 96),
         "play screen, tutorial and step editor: down-right touch pad (drawn mirrored for "
         "down-left), frame 0 idle, frame 1 pressed", 1.0)
pad_role("pad_corner_red", "pictures/pads/corner_red.png", "red", "up", (156, 192), (78, 96),
         "play screen, tutorial and step editor: up-right touch pad (drawn mirrored for "
         "up-left), frame 0 idle, frame 1 pressed", 1.0)
pad_role("pad_center", "pictures/pads/center.png", "yellow", "center", (160, 160), (80, 80),
         "play screen, tutorial, step editor and pad opacity screen: centre touch pad, "
         "frame 0 idle, frame 1 pressed", 1.0)
pad_role("pad_corner_blue_small", "pictures/pads/corner_blue_small.png", "blue", "down",
         (96, 120), (48, 60), "double play and step editor: small down-right touch pad "
         "(mirrored for down-left), frame 0 idle, frame 1 pressed", 0.62)
pad_role("pad_corner_red_small", "pictures/pads/corner_red_small.png", "red", "up",
         (96, 120), (48, 60), "double play and step editor: small up-right touch pad "
         "(mirrored for up-left), frame 0 idle, frame 1 pressed", 0.62)
pad_role("pad_center_small", "pictures/pads/center_small.png", "yellow", "center",
         (96, 96), (48, 48), "double play and step editor: small centre touch pad, "
         "frame 0 idle, frame 1 pressed", 0.6)

JUDGE_WORDS = [("PERFECT", "#ffffff", "#7ff3ff", "#00a8e0"),
               ("GREAT", "#ffffff", "#9dff8a", "#18b83a"),
               ("GOOD", "#ffffff", "#ffe27a", "#e09a00"),
               ("BAD", "#ffffff", "#d8a0ff", "#8a2be2"),
               ("MISS", "#ffd0d0", "#ff5a6e", "#b0001c")]


def word(d, x, y, s, size, colors, skew=-8, stroke=6, glow=None):
    """A heading word with a vertical gradient, a dark outline and a coloured glow."""
    top, mid, bottom = colors
    fill = d.linear([(0, top), (0.5, mid), (1, bottom)], 0, 0, 0, 1)
    g = f'<g transform="translate({f(x)},{f(y)}) skewX({skew})">'
    out = g
    if glow:
        out += f'<g filter="{d.blur(size / 12)}" opacity="0.8">{text(0, 0, s, size, glow, weight=900, stroke=glow, stroke_width=stroke * 1.5)}</g>'
    out += text(0, 0, s, size, fill, weight=900, stroke=INK, stroke_width=stroke) + "</g>"
    return out


@picture("judge_words", "pictures/play/judge_words.png", 5, (400, 100), (200, 50),
         "play screen and tutorial: judgement, frames Perfect Great Good Bad Miss")
def draw_judge(d, i):
    s, top, mid, bottom = JUDGE_WORDS[i]
    return word(d, 200, 52, s, 78, (top, mid, bottom), glow=mid)


@picture("judge_combo_label", "pictures/play/combo_label.png", 2, (160, 28), (80, 14),
         "play screen: label over the combo number, frame 0 combo, frame 1 miss combo")
def draw_combo_label(d, i):
    if i == 0:
        return word(d, 80, 14, "COMBO", 24, ("#ffffff", "#bff6ff", "#38c8ff"), stroke=4, skew=-6)
    return word(d, 80, 14, "MISS COMBO", 21, ("#ffe0e0", "#ff6a7a", "#c0102a"), stroke=4, skew=-6)


def digit_role(role, file, colors, glow, use):
    @picture(role, file, 10, (32, 40), (16, 20), use)
    def draw(d, i):
        return word(d, 16, 20, str(i), 38, colors, skew=0, stroke=5, glow=glow)


digit_role("judge_combo_digits", "pictures/play/combo_digits.png",
           ("#ffffff", "#e8fbff", "#7fdcff"), CYAN,
           "play screen: glyphs of the combo digit font, frames 0-9")
digit_role("judge_miss_digits", "pictures/play/miss_digits.png",
           ("#ffe8e8", "#ff8090", "#e0203a"), "#ff2040",
           "play screen: glyphs of the miss-combo digit font, frames 0-9")

# Life bar: background 670 wide centred on x 480, so it spans 145..815; the fill starts
# at x 173, 8 pixels down, and is 624 x 30.
LIFE_X, LIFE_Y, LIFE_W, LIFE_H = 28, 8, 624, 30


@picture("lifebar_back", "pictures/play/lifebar_back.png", 1, (670, 44), (335, 22),
         "play screen and tutorial: life bar background")
def draw_life_back(d, i):
    fill = d.linear([(0, DUSK), (1, INK)], 0, 0, 0, 1)
    return (f'<path d="{chamfer_path(1, 1, 668, 42, 12)}" fill="{fill}" fill-opacity="0.92"/>'
            f'<rect x="{LIFE_X}" y="{LIFE_Y}" width="{LIFE_W}" height="{LIFE_H}" fill="#02040c"/>'
            + "".join(f'<path d="M{LIFE_X + LIFE_W * k / 8:.1f},{LIFE_Y} v{LIFE_H}" stroke="{CYAN}" '
                      f'stroke-opacity="0.12" stroke-width="1"/>' for k in range(1, 8))
            + f'<polygon points="{hex_points(14.5, 22, 9)}" fill="{MAGENTA}" stroke="{WHITE}" '
            f'stroke-width="1.5"/>')


@picture("lifebar_fill", "pictures/play/lifebar_fill.png", 3, (624, 30), (0, 0),
         "play screen and tutorial: life bar fill, cut from the left; frames danger, normal, full")
def draw_life_fill(d, i):
    stops = [[(0, "#ff2a2a"), (1, "#ff8a3a")],
             [(0, "#1f7bff"), (0.7, CYAN), (1, "#9ffff0")],
             [(0, "#ffb000"), (0.5, "#fff06a"), (1, "#ffffff")]][i]
    fill = d.linear(stops, 0, 0, 1, 0)
    cells = "".join(f'<polygon points="{hex_points(x, 15, 9)}" fill="{WHITE}" fill-opacity="0.13"/>'
                    for x in range(10, 624, 18))
    shade = d.linear([(0, WHITE, 0.45), (0.45, WHITE, 0.05), (1, INK, 0.35)], 0, 0, 0, 1)
    return (f'<rect width="624" height="30" fill="{fill}"/>{cells}'
            f'<rect width="624" height="30" fill="{shade}"/>')


@picture("lifebar_frame", "pictures/play/lifebar_frame.png", 1, (670, 44), (335, 22),
         "play screen, tutorial and step editor: life bar contour drawn over the fill")
def draw_life_frame(d, i):
    return (f'<path d="{chamfer_path(1.5, 1.5, 667, 41, 12)}" fill="none" stroke="{CYAN}" '
            f'stroke-width="2.5"/>'
            f'<rect x="{LIFE_X - 1}" y="{LIFE_Y - 1}" width="{LIFE_W + 2}" height="{LIFE_H + 2}" '
            f'fill="none" stroke="{WHITE}" stroke-opacity="0.85" stroke-width="2"/>'
            + "".join(f'<path d="M{LIFE_X + LIFE_W * k / 4:.1f},{LIFE_Y - 1} v6 M{LIFE_X + LIFE_W * k / 4:.1f},'
                      f'{LIFE_Y + LIFE_H + 1} v-6" stroke="{WHITE}" stroke-width="2"/>'
                      for k in range(1, 4)))


@picture("fail_text", "pictures/play/fail_text.png", 1, (640, 150), (320, 75),
         "failure screen: the words of a failed stage")
def draw_fail_text(d, i):
    return (word(d, 320, 62, "STAGE FAILED", 84, ("#ffffff", "#ff6070", "#a00018"), glow="#ff1030")
            + text(320, 126, "THE BEAT GOES ON. TRY AGAIN!", 20, "#ffd0d6", weight=700,
                   stroke=INK, stroke_width=4))


def fail_frame(d, w, h):
    vign = d.radial([(0, "#ff0020", 0), (0.62, "#ff0020", 0), (1, "#ff0020", 0.75)], 0.5, 0.5, 0.72)
    corners = ""
    for cx, cy in ((0, 0), (w, 0), (0, h), (w, h)):
        for k in range(3):
            x = cx - 30 - 52 * k if cx else 30 + 52 * k
            y = cy - 30 if cy else 30
            corners += (f'<polygon points="{hex_points(x, y, 24)}" '
                        f'fill="#ff1030" fill-opacity="{f(0.55 - 0.15 * k)}" stroke="#ffb0b8" stroke-width="2"/>')
    return (f'<rect width="{w}" height="{h}" fill="{vign}"/>'
            f'<rect x="8" y="8" width="{w - 16}" height="{h - 16}" fill="none" stroke="#ff2040" '
            f'stroke-width="6" filter="{d.blur(4)}"/>'
            f'<rect x="8" y="8" width="{w - 16}" height="{h - 16}" fill="none" stroke="#ff90a0" '
            f'stroke-width="2"/>{corners}')


@picture("fail_frame", "pictures/play/fail_frame.png", 1, (960, 540), (480, 270),
         "failure screen: red frame around the landscape screen")
def draw_fail_frame(d, i):
    return fail_frame(d, 960, 540)


@picture("fail_frame_portrait", "pictures/play/fail_frame_portrait.png", 1, (540, 960), (270, 480),
         "failure screen in portrait play: red frame around the portrait screen")
def draw_fail_frame_portrait(d, i):
    return fail_frame(d, 540, 960)


@picture("fail_flash", "pictures/play/fail_flash.png", 1, (960, 540), (480, 270),
         "failure screen: the red-white flash over the whole screen (stretched in portrait)")
def draw_fail_flash(d, i):
    fill = d.radial([(0, WHITE), (0.4, "#ff8090"), (1, "#c00020")], 0.5, 0.5, 0.75)
    return f'<rect width="960" height="540" fill="{fill}"/>'


# ---------------------------------------------------------------------------------------
# Results screen

RESULT_ROWS = ["", "PERFECT", "GREAT", "GOOD", "BAD", "MISS", "MAX COMBO", "SCORE"]
RESULT_COLORS = [CYAN, "#7ff3ff", "#9dff8a", "#ffe27a", "#d8a0ff", "#ff5a6e", WHITE, GOLD]


@picture("results_bar", "pictures/results/bar.png", 8, (737, 23), (0, 0),
         "results screen: the eight bars, frame 0 the title bar, frames 1-7 labelled Perfect "
         "Great Good Bad Miss Max combo Score (labels start at x 423, after the counts "
         "right-aligned at x 410)")
def draw_results_bar(d, i):
    color = RESULT_COLORS[i]
    fill = d.linear([(0, color, 0.55), (0.35, DUSK, 0.85), (1, INK, 0.6)], 0, 0, 1, 0)
    out = (f'<path d="{hexbar_path(0.5, 0.5, 736, 22)}" fill="{fill}" stroke="{color}" '
           f'stroke-opacity="0.8" stroke-width="1"/>')
    if RESULT_ROWS[i]:
        # The grade letter covers the left of the bars and the counts end at x 410, so
        # the label follows the count: "512 PERFECT".
        out += text(312, 11.5, RESULT_ROWS[i], 15, color, anchor="start", weight=800)
    return out


GRADES = [("SD", ("#ffffff", "#fff3a0", "#ff9a00"), "#ffd000"),
          ("SP", ("#ffffff", "#c8f6ff", "#36b8ff"), CYAN),
          ("A", ("#fffbe0", "#ffd84a", "#d08a00"), "#ffb000"),
          ("B", ("#f0fff0", "#8cff7a", "#18a83a"), "#30ff60"),
          ("C", ("#e8f4ff", "#7ab8ff", "#1a52d0"), "#3a8aff"),
          ("D", ("#f6e8ff", "#c48aff", "#6a1ab8"), "#a040ff"),
          ("F", ("#ffe8e8", "#ff7a8a", "#a01020"), "#ff2040")]


@picture("results_grade", "pictures/results/grade.png", 7, (200, 160), (100, 80),
         "results screen: grade letters, frames SD SP A B C D F")
def draw_grade(d, i):
    s, colors, glow = GRADES[i]
    ring = (f'<polygon points="{hex_points(100, 80, 72)}" fill="{INK}" fill-opacity="0.5" '
            f'stroke="{glow}" stroke-width="4" filter="{d.glow(4)}"/>')
    return ring + word(d, 100, 82, s, 112 if len(s) == 1 else 92, colors, skew=-6, stroke=8, glow=glow)


def info_role(role, file, labels, use, color):
    # 226 wide, so the rows stay clear of the corner arrows at x 53 and 906.
    @picture(role, file, 3, (226, 32), (113, 16), use)
    def draw(d, i):
        fill = d.linear([(0, color, 0.6), (0.45, DUSK, 0.9), (1, INK, 0.8)], 0, 0, 1, 0)
        return (f'<path d="{chamfer_path(1, 1, 224, 30, 9)}" fill="{fill}" stroke="{color}" '
                f'stroke-width="1.5"/>'
                + text(10, 16, labels[i], 13, WHITE, anchor="start", weight=800)
                + f'<path d="{chamfer_path(96, 5, 124, 22, 6)}" fill="{INK}" fill-opacity="0.7"/>')


info_role("results_info_left", "pictures/results/info_left.png", ["MY BEST", "WORLD BEST", "BONUS"],
          "results screen: left panel rows, frames my best, world best, bonus (value box "
          "from x 96 to 220 of the row)", CYAN)
info_role("results_info_right", "pictures/results/info_right.png", ["ARTIST", "STEPS BY", "GENRE"],
          "results screen: right panel rows, frames artist, step maker, genre (value box "
          "from x 96 to 220 of the row)", MAGENTA)


@picture("results_level_badge", "pictures/results/level_badge.png", 2, (120, 120), (60, 60),
         "results screen: level badge behind the chart's meter, frame 0 single, frame 1 double")
def draw_level_badge(d, i):
    color = PANEL["yellow"] if i == 0 else PANEL["red"]
    fill = d.radial([(0, color[0]), (1, color[2])], 0.5, 0.4, 0.6)
    return (f'<polygon points="{hex_points(60, 56, 50)}" fill="{fill}" stroke="{WHITE}" '
            f'stroke-width="3" filter="{d.glow(3)}"/>'
            f'<polygon points="{hex_points(60, 56, 40)}" fill="none" stroke="{color[1]}" '
            f'stroke-width="1.5"/>'
            f'<path d="{hexbar_path(28, 98, 64, 18)}" fill="{INK}" stroke="{color[1]}" stroke-width="1.5"/>'
            + text(60, 107, "SINGLE" if i == 0 else "DOUBLE", 11, WHITE, weight=800))


@picture("results_countdown_panel", "pictures/results/countdown_panel.png", 1, (420, 96), (210, 48),
         "results screen: countdown panel at the top, number in the middle hexagon, player "
         "name right-aligned at x 422")
def draw_countdown_panel(d, i):
    return top_panel(d, 420, 96, 80)


def top_panel(d, w, h, hex_r, margin=4):
    fill = d.linear([(0, DUSK), (1, INK)], 0, 0, 0, 1)
    cx = w / 2
    return (f'<path d="{hexbar_path(margin, h * 0.42, w - 2 * margin, h * 0.4)}" fill="{fill}" fill-opacity="0.95" '
            f'stroke="{CYAN}" stroke-width="2"/>'
            f'<polygon points="{hex_points(cx, h / 2, hex_r / 2, pointy=False)}" fill="{INK}" '
            f'stroke="{CYAN}" stroke-width="3" filter="{d.glow(3)}"/>'
            f'<polygon points="{hex_points(cx, h / 2, hex_r / 2 - 7, pointy=False)}" fill="none" '
            f'stroke="{MAGENTA}" stroke-width="1.5"/>')


@picture("results_banner", "pictures/results/banner.png", 2, (582, 150), (291, 75),
         "results screen: announcement banner, frame 0 new record, frame 1 level up")
def draw_results_banner(d, i):
    color = GOLD if i == 0 else CYAN
    fill = d.linear([(0, DUSK), (0.5, NIGHT), (1, INK)], 0, 0, 0, 1)
    return (f'<path d="{hexbar_path(6, 20, 570, 110)}" fill="{fill}" stroke="{color}" '
            f'stroke-width="4" filter="{d.glow(5)}"/>'
            + word(d, 291, 72, "NEW RECORD!" if i == 0 else "LEVEL UP!", 62,
                   ("#ffffff", color, "#ff9a00" if i == 0 else "#1f7bff"), glow=color)
            + text(291, 116, "WORLD BEST SCORE" if i == 0 else "YOUR LEVEL GREW", 15, WHITE,
                   weight=700))


@picture("results_backdrop", "pictures/results/backdrop.png", 1, (960, 540), (0, 0),
         "results screen: black backdrop behind the announcement banner")
def draw_backdrop(d, i):
    return '<rect width="960" height="540" fill="#000000"/>'


# ---------------------------------------------------------------------------------------
# Song selection: channel carousel, song wheel, level choice, command window

@picture("select_top_bar", "pictures/select/top_bar.png", 1, (960, 106), (480, 53),
         "song selection: top bar, countdown in the middle hexagon, channel name right-aligned "
         "at x 360, product name or category right-aligned at x 696")
def draw_select_top(d, i):
    # The plate stops short of the corner arrows at x 53 and 906.
    return top_panel(d, 960, 106, 96, margin=100) + (
        f'<path d="M130,47 H372 M588,47 H708" stroke="{CYAN}" stroke-opacity="0.45" stroke-width="1"/>')


@picture("select_bottom_bar", "pictures/select/bottom_bar.png", 1, (960, 28), (480, 14),
         "song selection and results screen: bottom bar")
def draw_select_bottom(d, i):
    fill = d.linear([(0, DUSK), (1, INK)], 0, 0, 0, 1)
    dots = "".join(f'<polygon points="{hex_points(x, 14, 5)}" fill="{CYAN}" fill-opacity="0.5"/>'
                   for x in range(330, 640, 20))
    return (f'<rect y="2" width="960" height="26" fill="{fill}"/>'
            f'<path d="M0,2 H960" stroke="{CYAN}" stroke-width="2"/>{dots}')


def arrow_role(direction):
    turn = TURN[direction]
    color = PANEL_COLOR[direction]

    @picture(f"select_arrow_{direction}", f"pictures/select/arrow_{direction}.png", 1, (86, 86),
             (43, 43), f"song selection and results screen: {direction.replace('_', '-')} corner arrow")
    def draw(d, i):
        main, light, dark = PANEL[color]
        return (f'<polygon points="{hex_points(43, 43, 40)}" fill="{dark}" fill-opacity="0.7" '
                f'stroke="{main}" stroke-width="3"/>'
                f'<g transform="translate(43,43) rotate({turn})">'
                f'<polygon points="{arrow_points(1.4)}" fill="{main}" stroke="{WHITE}" '
                f'stroke-width="2.5" stroke-linejoin="round" filter="{d.glow(2)}"/></g>')


for _direction in ("down_left", "down_right", "up_left", "up_right"):
    arrow_role(_direction)


@picture("select_channel_ring", "pictures/select/channel_ring.png", 1, (360, 360), (180, 180),
         "song selection: turning ring behind the centre channel picture")
def draw_ring(d, i):
    ticks = "".join(
        f'<rect x="-3" y="-176" width="6" height="{14 if k % 5 else 24}" fill="{CYAN if k % 5 else MAGENTA}" '
        f'transform="rotate({k * 6})"/>' for k in range(60))
    return (f'<g transform="translate(180,180)">'
            f'<circle r="168" fill="none" stroke="{CYAN}" stroke-width="3" stroke-opacity="0.7" '
            f'stroke-dasharray="40 14"/>'
            f'<circle r="150" fill="none" stroke="{MAGENTA}" stroke-width="2" stroke-opacity="0.6" '
            f'stroke-dasharray="4 8"/><g opacity="0.8">{ticks}</g></g>')


@picture("channel_default", "pictures/select/channel_default.png", 1, (250, 250), (125, 125),
         "song selection: picture of a channel folder that has none of its own")
def draw_channel_default(d, i):
    fill = d.linear([(0, "#23306e"), (1, INK)], 0, 0, 1, 1)
    return (f'<rect width="250" height="250" fill="{fill}"/>'
            + hexfield(d, 250, 250, 22, 7, line_opacity=0.25, lit=0.15)
            + f'<rect x="3" y="3" width="244" height="244" fill="none" stroke="{CYAN}" stroke-width="4"/>'
            + note_shape(d, "up_left", 63, 100, 1.3, 0) + note_shape(d, "center", 125, 100, 1.3, 0)
            + note_shape(d, "up_right", 187, 100, 1.3, 0)
            + text(125, 175, "CHANNEL", 30, WHITE, weight=900, stroke=INK, stroke_width=5)
            + text(125, 205, "SONG FOLDER", 14, CYAN, weight=700))


@picture("banner_default", "pictures/select/banner_default.png", 1, (345, 195), (0, 0),
         "song wheel and play background: picture of a song that has no banner (stretched)")
def draw_banner_default(d, i):
    fill = d.linear([(0, "#2a1a5e"), (0.6, NIGHT), (1, INK)], 0, 0, 1, 1)
    return (f'<rect width="345" height="195" fill="{fill}"/>'
            + hexfield(d, 345, 195, 20, 11, line_opacity=0.22, lit=0.12, lit_color=MAGENTA)
            + word(d, 172, 86, "PELLOMIRA", 46, ("#ffffff", "#bff6ff", CYAN), glow=CYAN)
            + text(172, 132, "NO BANNER", 16, "#ffd0ec", weight=700))


def frame_border(d, w, h, c, color=CYAN):
    return (f'<path d="{chamfer_path(2, 2, w - 4, h - 4, c)}" fill="none" stroke="{color}" '
            f'stroke-width="4" filter="{d.glow(3)}"/>'
            f'<path d="{chamfer_path(6, 6, w - 12, h - 12, c - 2)}" fill="none" stroke="{WHITE}" '
            f'stroke-opacity="0.6" stroke-width="1.2"/>')


@picture("wheel_song_frame", "pictures/select/song_frame.png", 1, (371, 221), (185, 110),
         "song wheel: frame around the current banner (345 x 195)")
def draw_song_frame(d, i):
    return frame_border(d, 371, 221, 16) + (
        f'<polygon points="{hex_points(185, 6, 9, pointy=False)}" fill="{MAGENTA}"/>'
        f'<polygon points="{hex_points(185, 215, 9, pointy=False)}" fill="{MAGENTA}"/>')


@picture("wheel_side_frame", "pictures/select/side_frame.png", 1, (208, 123), (104, 61),
         "song wheel: frame around a neighbour banner (192 x 107)")
def draw_side_frame(d, i):
    return frame_border(d, 208, 123, 10, "#7aa8ff")


@picture("wheel_info_panel", "pictures/select/info_panel.png", 1, (460, 250), (230, 125),
         "song wheel: info panel behind the current song, with a wing on each side; the "
         "level choice writes five lines in it")
def draw_info_panel(d, i):
    fill = d.linear([(0, DUSK, 0.95), (1, INK, 0.95)], 0, 0, 0, 1)
    shape = "M46,10 H414 L456,60 V190 L414,240 H46 L4,190 V60 Z"
    clip = d.uid("clip")
    d.defs.append(f'<clipPath id="{clip}"><path d="{shape}"/></clipPath>')
    return (f'<path d="{shape}" fill="{fill}"/>'
            f'<g clip-path="url(#{clip})">{hexfield(d, 460, 250, 16, 3, line_opacity=0.06, lit=0.04)}</g>'
            f'<path d="{shape}" fill="none" stroke="{CYAN}" stroke-opacity="0.6" stroke-width="2"/>')


@picture("wheel_info_glow", "pictures/select/info_glow.png", 1, (460, 250), (230, 125),
         "song wheel: pulsing glow of the info panel's wings, drawn over the panel")
def draw_info_glow(d, i):
    return (f'<g filter="{d.glow(3)}" fill="none" stroke="{CYAN}" stroke-width="4">'
            f'<path d="M46,10 L4,60 V190 L46,240"/><path d="M414,10 L456,60 V190 L414,240"/></g>'
            f'<g fill="{MAGENTA}"><polygon points="{hex_points(14, 125, 6)}"/>'
            f'<polygon points="{hex_points(446, 125, 6)}"/></g>')


@picture("wheel_title_bar", "pictures/select/title_bar.png", 1, (520, 46), (260, 23),
         "song wheel: bar under the current banner holding the title in capitals")
def draw_title_bar(d, i):
    # 520 wide, clear of the mini hexagons on both sides.
    fill = d.linear([(0, DUSK), (1, INK)], 0, 0, 0, 1)
    return (f'<path d="{hexbar_path(3, 3, 514, 40)}" fill="{fill}" stroke="{CYAN}" '
            f'stroke-width="2.5" filter="{d.glow(2)}"/>')


def wheel_button(role, file, label, color, use):
    @picture(role, file, 3, (150, 64), (75, 32), use)
    def draw(d, i):
        main, light, dark = PANEL[color]
        if i == 2:   # glow, added over the select style while a start tap is armed
            return (f'<path d="{chamfer_path(6, 6, 138, 52, 14)}" fill="{light}" fill-opacity="0.35" '
                    f'stroke="{WHITE}" stroke-width="6" filter="{d.blur(4)}"/>')
        fill = (d.linear([(0, light), (0.5, main), (1, dark)], 0, 0, 0, 1) if i == 1
                else d.linear([(0, DUSK), (1, INK)], 0, 0, 0, 1))
        return (f'<path d="{chamfer_path(6, 6, 138, 52, 14)}" fill="{fill}" stroke="{main if i == 0 else WHITE}" '
                f'stroke-width="3"/>'
                + text(75, 28, "START" if i == 1 else label, 22, WHITE, weight=900, stroke=INK,
                       stroke_width=4)
                + text(75, 48, label if i == 1 else "PLAY", 10, light if i == 0 else WHITE, weight=700))


wheel_button("wheel_button_single", "pictures/select/button_single.png", "SINGLE", "yellow",
             "song wheel: single button at (240, 460); frame 0 normal, frame 1 select style "
             "(level choice of single play), frame 2 glow added while a start tap is armed")
wheel_button("wheel_button_double", "pictures/select/button_double.png", "DOUBLE", "red",
             "song wheel: double button at (722, 460); frame 0 normal, frame 1 select style "
             "(level choice of double play), frame 2 glow added while a start tap is armed")


@picture("wheel_mini_hex", "pictures/select/mini_hex.png", 3, (44, 50), (22, 25),
         "song wheel: mini hexagon cells of the level overview, frame 0 empty, frame 1 single "
         "level, frame 2 double level")
def draw_mini_hex(d, i):
    if i == 0:
        return (f'<polygon points="{hex_points(22, 25, 20)}" fill="{INK}" fill-opacity="0.6" '
                f'stroke="#6a7ab0" stroke-width="2"/>')
    main, light, dark = PANEL["yellow" if i == 1 else "red"]
    fill = d.linear([(0, light), (0.5, main), (1, dark)], 0, 0, 0, 1)
    return f'<polygon points="{hex_points(22, 25, 20)}" fill="{fill}" stroke="{WHITE}" stroke-width="2"/>'


@picture("wheel_level_cell", "pictures/select/level_cell.png", 2, (88, 100), (44, 50),
         "level choice: cell of the level carousel (drawn 87 x 100, 66 x 76, 43 x 48), "
         "frame 0 single style, frame 1 double style")
def draw_level_cell(d, i):
    main, light, dark = PANEL["yellow" if i == 0 else "red"]
    fill = d.linear([(0, light), (0.45, main), (1, dark)], 0, 0, 0, 1)
    return (f'<polygon points="{hex_points(44, 50, 47, sy=1.0)}" fill="{fill}" stroke="{WHITE}" '
            f'stroke-width="3"/>'
            f'<polygon points="{hex_points(44, 50, 38)}" fill="none" stroke="{INK}" '
            f'stroke-opacity="0.5" stroke-width="2"/>')


@picture("cw_window", "pictures/select/cw_window.png", 1, (365, 378), (0, 0),
         "command window: background, top-left corner at (297.5, 60), stretched in height "
         "while it opens")
def draw_cw_window(d, i):
    fill = d.linear([(0, DUSK, 0.97), (1, INK, 0.97)], 0, 0, 0, 1)
    rows = "".join(f'<path d="M30,{y + 26} H335" stroke="{CYAN}" stroke-opacity="0.18"/>'
                   for y in (134 - 60, 192 - 60, 250 - 60, 306 - 60))
    return (f'<path d="{chamfer_path(1.5, 1.5, 362, 375, 18)}" fill="{fill}" stroke="{MAGENTA}" '
            f'stroke-width="3"/>{rows}'
            + text(182, 22, "COMMAND WINDOW", 13, "#ffb0dc", weight=800))


CW_ROWS = ["SPEED", "DISPLAY", "JUDGE", "NOTESKIN", "MIRROR"]


@picture("cw_row_titles", "pictures/select/cw_rows.png", 5, (110, 32), (55, 16),
         "command window: row titles, frames Speed Display Judge Noteskin Mirror")
def draw_cw_rows(d, i):
    return text(55, 16, CW_ROWS[i], 19, WHITE, weight=800, stroke=INK, stroke_width=3)


@picture("cw_value_box", "pictures/select/cw_value_box.png", 1, (64, 30), (32, 15),
         "command window: box of one value in value choice (the label is written in it)")
def draw_cw_value(d, i):
    return (f'<path d="{chamfer_path(1.5, 1.5, 61, 27, 7)}" fill="{INK}" fill-opacity="0.85" '
            f'stroke="{GOLD}" stroke-width="2"/>')


@picture("select_status_box", "pictures/select/status_box.png", 1, (58, 28), (29, 14),
         "level choice status column and results options column: small box behind one option")
def draw_status_box(d, i):
    return (f'<path d="{chamfer_path(1.5, 1.5, 55, 25, 6)}" fill="{INK}" fill-opacity="0.8" '
            f'stroke="{CYAN}" stroke-width="1.5"/>')


# ---------------------------------------------------------------------------------------
# Shell: backgrounds, bars, title screen, main menu, loading, credits, icon

def background(d, w, h, seed, tint=CYAN, second=MAGENTA):
    fill = d.radial([(0, "#18215a"), (0.6, NIGHT), (1, INK)], 0.5, 0.45, 0.8)
    return (f'<rect width="{w}" height="{h}" fill="{fill}"/>'
            + hexfield(d, w, h, 34, seed, line=tint, line_opacity=0.12, lit=0.05, lit_color=tint)
            + hexfield(d, w, h, 34, seed + 1, line=second, line_opacity=0.0, lit=0.03,
                       lit_color=second))


@picture("bg_hexagons", "pictures/shell/bg_hexagons.png", 1, (960, 540), (480, 270),
         "main menu, credits, ranking, account, settings, opacity, step editor, song selection "
         "and tutorial: hexagon background")
def draw_bg(d, i):
    return background(d, 960, 540, 21)


@picture("bg_hexagons_glow", "pictures/shell/bg_hexagons_glow.png", 1, (960, 540), (480, 270),
         "same screens: glow layer over the hexagon background, its opacity pulses")
def draw_bg_glow(d, i):
    glow = d.radial([(0, CYAN, 0.35), (0.5, "#2a5cff", 0.12), (1, INK, 0)], 0.5, 0.5, 0.6)
    return (f'<rect width="960" height="540" fill="{glow}"/>'
            + hexfield(d, 960, 540, 34, 21, line=CYAN, line_opacity=0.28, lit=0.08, gap=2.0))


@picture("title_background", "pictures/shell/title_background.png", 1, (960, 540), (480, 270),
         "title screen: its own hexagon background")
def draw_title_bg(d, i):
    rays = "".join(
        f'<polygon points="480,270 {f(480 + 900 * math.cos(math.radians(a)))},{f(270 + 900 * math.sin(math.radians(a)))} '
        f'{f(480 + 900 * math.cos(math.radians(a + 8)))},{f(270 + 900 * math.sin(math.radians(a + 8)))}" '
        f'fill="{CYAN}" fill-opacity="0.05"/>' for a in range(0, 360, 30))
    return background(d, 960, 540, 5, tint=MAGENTA, second=CYAN) + rays


def bar(d, w, h, top):
    fill = d.linear([(0, DUSK), (1, INK)], 0, 0, 0, 1) if top else d.linear([(0, INK), (1, DUSK)], 0, 0, 0, 1)
    edge = h - 1.5 if top else 1.5
    inner = h - 6 if top else 6
    cells = "".join(f'<polygon points="{hex_points(x, h / 2, 4)}" fill="{CYAN}" fill-opacity="0.35"/>'
                    for x in range(w - 200, w - 20, 16))
    return (f'<rect width="{w}" height="{h}" fill="{fill}" fill-opacity="0.95"/>{cells}'
            f'<path d="M0,{edge} H{w}" stroke="{CYAN}" stroke-width="3" filter="{d.glow(2)}"/>'
            f'<path d="M330,{inner} H630" stroke="{MAGENTA}" stroke-width="2"/>')


@picture("shell_top_bar", "pictures/shell/top_bar.png", 1, (960, 40), (480, 20),
         "screen frame of the menu, credits, ranking, account and settings screens: top bar")
def draw_top_bar(d, i):
    return bar(d, 960, 40, True)


@picture("shell_bottom_bar", "pictures/shell/bottom_bar.png", 1, (960, 40), (480, 20),
         "screen frame of the same screens: bottom bar")
def draw_bottom_bar(d, i):
    return bar(d, 960, 40, False)


SHELL_TITLES = ["CREDITS", "MAIN MENU", "PROFILE", "LOGIN", "RANKING", "REGISTER"]


@picture("shell_titles", "pictures/shell/titles.png", 6, (260, 30), (0, 15),
         "screen frame: title picture riding on the top bar at x 20, frames Credits, Main "
         "menu, Profile, Login, Ranking, Register")
def draw_shell_titles(d, i):
    return (f'<polygon points="{hex_points(11, 15, 9)}" fill="{MAGENTA}" stroke="{WHITE}" stroke-width="1.5"/>'
            + text(28, 15, SHELL_TITLES[i], 21, WHITE, anchor="start", weight=900, stroke=INK,
                   stroke_width=3))


def logo_word(d, cx, cy, size):
    return word(d, cx, cy, "PELLOMIRA", size, ("#ffffff", "#aef4ff", CYAN), skew=-6,
                stroke=size / 11, glow=CYAN)


@picture("title_logo", "pictures/shell/title_logo.png", 1, (660, 240), (330, 120),
         "title screen: the game's logo at the centre, pulsing in scale")
def draw_logo(d, i):
    cells = "".join(
        f'<polygon points="{hex_points(330 + (k - 2) * 46, 186, 18)}" '
        f'fill="{PANEL[PANEL_COLOR[p]][0]}" stroke="{WHITE}" stroke-width="2"/>'
        for k, p in enumerate(PANELS))
    return (logo_word(d, 330, 100, 104) + cells
            + text(330, 224, "STEP INTO THE LIGHT", 16, "#ffd0ec", weight=800))


@picture("title_logo_glow", "pictures/shell/title_logo_glow.png", 1, (800, 360), (400, 180),
         "title screen: glow behind the logo, its opacity pulses")
def draw_logo_glow(d, i):
    glow = d.radial([(0, CYAN, 0.7), (0.45, MAGENTA, 0.3), (1, MAGENTA, 0)], 0.5, 0.5, 0.5)
    return (f'<ellipse cx="400" cy="180" rx="398" ry="178" fill="{glow}"/>'
            f'<polygon points="{hex_points(400, 180, 170, pointy=False, sy=0.9)}" fill="none" '
            f'stroke="{CYAN}" stroke-width="6" stroke-opacity="0.6" filter="{d.blur(6)}"/>')


@picture("title_press", "pictures/shell/title_press.png", 2, (440, 50), (220, 25),
         "title screen: invitation to press, pulsing in opacity; frame 0 with a touch screen, 1 without")
def draw_press(d, i):
    words = "TOUCH THE SCREEN TO START" if i == 0 else "PRESS ENTER TO START"
    return (f'<path d="{hexbar_path(4, 6, 432, 38)}" fill="{INK}" fill-opacity="0.6" stroke="{MAGENTA}" '
            f'stroke-width="2"/>' + text(220, 25, words, 21, WHITE, weight=800))


@picture("menu_band", "pictures/shell/menu_band.png", 1, (384, 540), (192, 270),
         "main menu: red band on the left behind the character, slides in to x 191")
def draw_band(d, i):
    fill = d.linear([(0, "#ff2447"), (0.6, "#a0102e"), (1, "#40051a")], 0, 0, 1, 1)
    return (f'<path d="M0,0 H300 L384,270 L300,540 H0 Z" fill="{fill}" fill-opacity="0.92"/>'
            + f'<g opacity="0.5">{hexfield(d, 384, 540, 24, 9, line="#ffd0d8", line_opacity=0.25, lit=0.08, lit_color=WHITE)}</g>'
            + f'<path d="M300,0 L384,270 L300,540" fill="none" stroke="{WHITE}" stroke-width="4"/>')


def mascot(d, glow=False):
    """Pello, the game's mascot: a dancer with a hexagon visor, one foot on a panel."""
    if glow:
        return (f'<g filter="{d.blur(10)}" fill="{CYAN}" stroke="{MAGENTA}" stroke-width="18" '
                f'opacity="0.9">{mascot_shapes(d, True)}</g>')
    return mascot_shapes(d, False)


def mascot_shapes(d, plain):
    suit = WHITE if plain else d.linear([(0, "#f4f7ff"), (1, "#9aa8d8")], 0, 0, 0, 1)
    dark = WHITE if plain else "#232b5c"
    visor = WHITE if plain else d.linear([(0, "#bff6ff"), (1, "#1f7bff")], 0, 0, 1, 1)
    accent = WHITE if plain else MAGENTA
    stroke = "" if plain else f' stroke="{INK}" stroke-width="4" stroke-linejoin="round"'
    parts = [
        # legs: left stepping out, right planted
        f'<path d="M140,270 L98,352 L70,404 L92,414 L124,362 L168,292 Z" fill="{dark}"{stroke}/>',
        f'<path d="M168,280 L190,360 L196,410 L222,410 L216,352 L198,276 Z" fill="{dark}"{stroke}/>',
        f'<path d="M58,402 L100,412 L96,428 L50,420 Z" fill="{accent}"{stroke}/>',
        f'<path d="M190,408 L236,408 L240,426 L188,426 Z" fill="{accent}"{stroke}/>',
        # body
        f'<path d="M116,160 L200,160 L212,286 L128,292 Z" fill="{suit}"{stroke}/>',
        f'<path d="M126,214 L206,210 L208,232 L128,236 Z" fill="{accent}"{stroke}/>',
        # arms: one up, one out
        f'<path d="M196,168 L252,110 L270,70 L288,80 L266,124 L210,196 Z" fill="{suit}"{stroke}/>',
        f'<path d="M122,170 L70,206 L36,196 L32,216 L74,230 L130,200 Z" fill="{suit}"{stroke}/>',
        f'<circle cx="280" cy="68" r="14" fill="{suit}"{stroke}/>',
        f'<circle cx="30" cy="206" r="13" fill="{suit}"{stroke}/>',
        # head: hexagon helmet with visor and headphones
        f'<polygon points="{hex_points(158, 100, 58)}" fill="{suit}"{stroke}/>',
        f'<polygon points="{hex_points(158, 104, 40, pointy=False, sy=0.55)}" fill="{visor}"{stroke}/>',
        f'<rect x="92" y="82" width="18" height="44" rx="6" fill="{accent}"{stroke}/>',
        f'<rect x="206" y="82" width="18" height="44" rx="6" fill="{accent}"{stroke}/>',
    ]
    if not plain:
        parts.append(f'<path d="M136,98 h16 M166,98 h16" stroke="{WHITE}" stroke-width="5" '
                     f'stroke-linecap="round"/>')
        parts.append(f'<path d="M144,116 q14,10 28,0" fill="none" stroke="{WHITE}" stroke-width="4" '
                     f'stroke-linecap="round"/>')
    return "".join(parts)


@picture("menu_character", "pictures/shell/menu_character.png", 1, (300, 440), (150, 220),
         "main menu: the character picture that slides in over the red band")
def draw_character(d, i):
    return mascot(d)


@picture("menu_character_glow", "pictures/shell/menu_character_glow.png", 1, (300, 440), (150, 220),
         "main menu: second character picture at (137, 270), a glow that pulses")
def draw_character_glow(d, i):
    return mascot(d, glow=True)


def menu_icon(d, name, cx, cy):
    s = f'stroke="{WHITE}" stroke-width="4" fill="none" stroke-linejoin="round" stroke-linecap="round"'
    if name == "play":   # the five panels as they lie on the pad
        return "".join(note_shape(d, p, cx + dx, cy + dy, 0.62, 0) for p, dx, dy in
                       (("up_left", -19, -19), ("up_right", 19, -19), ("down_left", -19, 19),
                        ("down_right", 19, 19), ("center", 0, 0)))
    if name == "ranking":
        return (f'<path d="M{cx - 30},{cy + 30} v-26 h18 v26 M{cx - 12},{cy + 30} v-46 h24 v46 '
                f'M{cx + 12},{cy + 30} v-16 h18 v16 Z" {s}/>'
                f'<polygon points="{hex_points(cx, cy - 32, 8)}" fill="{GOLD}"/>')
    if name == "profile":
        return (f'<polygon points="{hex_points(cx, cy - 12, 18)}" {s}/>'
                f'<path d="M{cx - 30},{cy + 34} q30,-40 60,0" {s}/>')
    if name == "settings":
        teeth = "".join(f'<rect x="{cx - 5}" y="{cy - 34}" width="10" height="14" fill="{WHITE}" '
                        f'transform="rotate({k * 45} {cx} {cy})"/>' for k in range(8))
        return teeth + f'<circle cx="{cx}" cy="{cy}" r="22" {s}/><circle cx="{cx}" cy="{cy}" r="8" {s}/>'
    return (f'<polygon points="{hex_points(cx, cy, 32)}" {s}/>'
            + text(cx, cy, "?", 40, WHITE, weight=900))


MENU_ENTRIES = [("play", "PLAY", "CHOOSE A SONG AND DANCE", CYAN),
                ("ranking", "RANKING", "THE BEST PLAYERS", GOLD),
                ("profile", "PROFILE", "YOUR PROGRESS", "#8cff7a"),
                ("settings", "SETTINGS", "PADS, OFFSET, OPTIONS", "#c48aff"),
                ("how_to_play", "HOW TO PLAY", "LEARN THE BASICS", MAGENTA)]


def menu_entry(key, title, subtitle, color):
    @picture(f"menu_entry_{key}", f"pictures/shell/menu_{key}.png", 1, (440, 120), (220, 60),
             f"main menu: carousel entry {title.capitalize()}")
    def draw(d, i):
        fill = d.linear([(0, DUSK, 0.95), (1, INK, 0.95)], 0, 0, 1, 0)
        size = 44 if len(title) < 9 else 36
        return (f'<path d="{chamfer_path(4, 10, 432, 100, 22)}" fill="{fill}" stroke="{color}" '
                f'stroke-width="3.5" filter="{d.glow(3)}"/>'
                f'<polygon points="{hex_points(66, 60, 44)}" fill="{INK}" stroke="{color}" stroke-width="3"/>'
                + menu_icon(d, key, 66, 60)
                + text(126, 50, title, size, WHITE, anchor="start", weight=900, stroke=INK,
                       stroke_width=4)
                + text(128, 86, subtitle, 15, color, anchor="start", weight=700))


for _entry in MENU_ENTRIES:
    menu_entry(*_entry)


@picture("menu_credits_button", "pictures/shell/credits_button.png", 1, (100, 36), (50, 18),
         "main menu: credits button at (900, 478)")
def draw_credits_button(d, i):
    return (f'<path d="{chamfer_path(1.5, 1.5, 97, 33, 8)}" fill="{INK}" fill-opacity="0.85" '
            f'stroke="{CYAN}" stroke-width="2"/>' + text(50, 18, "CREDITS", 16, WHITE, weight=800))


LOADING = [("#38e4ff", "#1f7bff", "STEP ON THE ARROWS AS THEY REACH THE TOP ROW"),
           ("#ff3d9a", "#7a1aff", "HOLD A LONG NOTE UNTIL ITS END FOR EVERY PERFECT"),
           ("#ffd23f", "#ff6a00", "MINES HURT: LET THEM PASS"),
           ("#8cff7a", "#00a07a", "PUT YOUR OWN SONGS IN A CHANNEL FOLDER"),
           ("#c48aff", "#ff3d9a", "TRY A FASTER SCROLL SPEED WHEN NOTES BUNCH UP"),
           ("#ff5a6e", "#ffb000", "MOVE THE TOUCH PADS IN SETTINGS TO FIT YOUR HANDS"),
           ("#7ff3ff", "#38e4ff", "KEEP THE COMBO: EVERY PERFECT COUNTS")]


def loading_role(k):
    tint, second, tip = LOADING[k]

    @picture(f"loading_{k + 1}", f"pictures/shell/loading_{k + 1}.png", 1, (960, 540), (480, 270),
             f"loading screen: full-screen picture {k + 1} of 7, one chosen at random")
    def draw(d, i):
        band = d.linear([(0, second, 0), (0.5, second, 0.45), (1, second, 0)], 0, 0, 1, 0)
        big = "".join(
            f'<polygon points="{hex_points(480 + (c - 3) * 120 + (k * 37 % 60), 270 + ((c * 53 + k * 17) % 5 - 2) * 70, 56 + (c * k) % 20)}" '
            f'fill="{tint if c % 2 else second}" fill-opacity="0.16" stroke="{tint}" stroke-opacity="0.5" '
            f'stroke-width="2"/>' for c in range(7))
        notes = "".join(note_shape(d, p, 200 + 140 * j, 160 + ((j + k) % 3) * 40, 1.6, j)
                        for j, p in enumerate(PANELS))
        return (background(d, 960, 540, 40 + k, tint=tint, second=second) + big
                + f'<rect y="300" width="960" height="120" fill="{band}"/>' + notes
                + logo_word(d, 480, 340, 70)
                + text(480, 400, tip, 20, WHITE, weight=800, stroke=INK, stroke_width=4)
                + text(900, 510, "LOADING...", 18, tint, anchor="end", weight=800))


for _k in range(7):
    loading_role(_k)

CREDITS = [
    ("title", "PELLOMIRA"),
    ("sub", "A RHYTHM GAME OF FIVE PANELS"),
    ("gap", ""),
    ("head", "GAME DESIGN AND PROGRAMMING"), ("line", "The Pellomira team"),
    ("head", "ENGINE"), ("line", "Our own small 2D engine on SDL2"),
    ("head", "ART AND NOTESKIN"), ("line", "Drawn by the Pellomira team as SVG"),
    ("head", "MUSIC AND SOUND"), ("line", "Composed and synthesised by the Pellomira team"),
    ("head", "ORIGINAL TUNES"),
    ("line", "Hexa Sunrise  ·  Copper Lanterns  ·  Tidal Circuit"),
    ("line", "and four more in the OriginalTunes channel"),
    ("head", "STEP CHARTS"), ("line", "The Pellomira team"),
    ("head", "FONTS"),
    ("line", "DejaVu fonts (Bitstream Vera licence)"),
    ("line", "League Spartan (SIL Open Font License 1.1)"),
    ("head", "LIBRARIES"),
    ("line", "SDL2, SDL2_image, SDL2_mixer, SDL2_ttf"),
    ("line", "libcurl, nlohmann-json, libzip, OpenSSL"),
    ("head", "THANKS"), ("line", "To every player who steps on the panels"),
    ("gap", ""),
    ("end", "THANK YOU FOR PLAYING!"),
]


@picture("credits_text", "pictures/shell/credits.png", 1, (760, 1400), (380, 0),
         "credits screen: the credits text, drawn at x 480 from y 863 upwards")
def draw_credits(d, i):
    out = []
    y = 60
    for kind, s in CREDITS:
        if kind == "title":
            out.append(logo_word(d, 380, y, 80)); y += 80
        elif kind == "sub":
            out.append(text(380, y, s, 20, "#ffd0ec", weight=800)); y += 60
        elif kind == "gap":
            y += 50
        elif kind == "head":
            y += 26
            out.append(f'<polygon points="{hex_points(380, y - 22, 5)}" fill="{MAGENTA}"/>')
            out.append(text(380, y, s, 24, CYAN, weight=900)); y += 38
        elif kind == "line":
            out.append(text(380, y, s, 20, WHITE, family=TEXT, weight=400)); y += 30
        else:
            out.append(text(380, y, s, 34, GOLD, weight=900, stroke=INK, stroke_width=4)); y += 50
    return "".join(out)


@picture("game_icon", "pictures/shell/icon.png", 1, (192, 192), (96, 96),
         "start-up, permission request and song reloading: the game's icon at (480, 270); "
         "also the window icon")
def draw_icon(d, i):
    fill = d.linear([(0, "#23306e"), (1, INK)], 0, 0, 0, 1)
    return (f'<polygon points="{hex_points(96, 96, 92)}" fill="{fill}" stroke="{CYAN}" '
            f'stroke-width="6"/>'
            f'<polygon points="{hex_points(96, 96, 78)}" fill="none" stroke="{MAGENTA}" stroke-width="2"/>'
            + note_shape(d, "up_left", 64, 66, 1.05, 0) + note_shape(d, "up_right", 128, 66, 1.05, 0)
            + note_shape(d, "center", 96, 98, 1.05, 0) + note_shape(d, "down_left", 64, 130, 1.05, 0)
            + note_shape(d, "down_right", 128, 130, 1.05, 0))


# ---------------------------------------------------------------------------------------
# Settings, pad opacity and step position editor

def button(d, w, h, label, color=CYAN, size=15, sub=None):
    fill = d.linear([(0, DUSK), (1, INK)], 0, 0, 0, 1)
    c = min(12, h / 3)
    out = (f'<path d="{chamfer_path(1.5, 1.5, w - 3, h - 3, c)}" fill="{fill}" fill-opacity="0.95" '
           f'stroke="{color}" stroke-width="2.5"/>')
    if sub:
        out += text(w / 2, h / 2 - max(6, size * 0.3), label, size, WHITE, weight=800)
        out += text(w / 2, h / 2 + max(11, size * 0.55), sub, min(size * 0.62, 13), color, weight=700)
    else:
        out += text(w / 2, h / 2, label, size, WHITE, weight=800)
    return out


SETTINGS_ROWS = ["VIBRATION", "BREAK STAGE", "CONTROLS", "KEEP LOGIN"]


@picture("settings_rows", "pictures/settings/rows.png", 4, (320, 44), (320, 22),
         "settings screen: row labels, frames Vibration, Break stage, Controls, Keep login; "
         "origin at the right end, placed left of the switches (x 420)")
def draw_settings_rows(d, i):
    fill = d.linear([(0, INK, 0), (0.4, DUSK, 0.9), (1, DUSK, 0.95)], 0, 0, 1, 0)
    return (f'<path d="M0,4 H300 L318,22 L300,40 H0 Z" fill="{fill}"/>'
            f'<path d="M60,40 H300 L318,22" fill="none" stroke="{CYAN}" stroke-width="1.5"/>'
            + text(296, 22, SETTINGS_ROWS[i], 19, WHITE, anchor="end", weight=800))


@picture("settings_switch", "pictures/settings/switch.png", 2, (122, 44), (61, 22),
         "settings screen: on/off switch of a row, frame 0 off, frame 1 on")
def draw_switch(d, i):
    on = i == 1
    color = "#30d060" if on else "#5a6488"
    knob_x = 92 if on else 30
    return (f'<rect x="3" y="5" width="116" height="34" rx="17" fill="{INK}" stroke="{color}" stroke-width="3"/>'
            f'<rect x="8" y="10" width="106" height="24" rx="12" fill="{color}" fill-opacity="{0.45 if on else 0.15}"/>'
            + text(36 if on else 86, 22, "ON" if on else "OFF", 14, WHITE, weight=900)
            + f'<polygon points="{hex_points(knob_x, 22, 17)}" fill="{WHITE if on else "#b8c0e0"}" '
            f'stroke="{color}" stroke-width="2"/>')


@picture("settings_controls", "pictures/settings/controls.png", 1, (150, 48), (75, 24),
         "settings screen: the way to the Keys & mat screen (keys, mat buttons, touch pads)")
def draw_controls(d, i):
    return button(d, 150, 48, "KEYS & MAT", GOLD, 16, "AND TOUCH PADS")


SETTINGS_BUTTONS = [("SONG OFFSET", "MILLISECONDS"), ("PAD", "POSITIONS"), ("RELOAD", "SONGS"),
                    ("SYNC", "FIND THE OFFSET"), ("REPORT", "A PROBLEM"), ("PAD", "OPACITY")]


@picture("settings_buttons", "pictures/settings/buttons.png", 6, (120, 44), (60, 22),
         "settings screen: the six lower buttons, frames Song offset, Pad positions, Reload "
         "songs, Sync, Report a problem, Pad opacity")
def draw_settings_buttons(d, i):
    label, sub = SETTINGS_BUTTONS[i]
    return button(d, 120, 44, label, MAGENTA if i == 3 else CYAN, 14, sub)


@picture("settings_opacity_bar", "pictures/settings/opacity_bar.png", 1, (520, 40), (260, 20),
         "pad opacity screen: the bar the slider moves along (limits 30 inside its ends)")
def draw_opacity_bar(d, i):
    fill = d.linear([(0, CYAN, 0.1), (1, CYAN, 1)], 0, 0, 1, 0)
    return (f'<path d="{hexbar_path(2, 4, 516, 32)}" fill="{INK}" stroke="{CYAN}" stroke-width="2"/>'
            f'<rect x="30" y="16" width="460" height="8" rx="4" fill="{fill}"/>'
            + "".join(f'<path d="M{30 + 46 * k},28 v5" stroke="{WHITE}" stroke-width="1.5"/>'
                      for k in range(11)))


@picture("settings_opacity_slider", "pictures/settings/opacity_slider.png", 1, (40, 60), (20, 30),
         "pad opacity screen: the slider")
def draw_slider(d, i):
    return (f'<polygon points="{hex_points(20, 30, 18, pointy=True, sy=1.4)}" fill="{MAGENTA}" '
            f'stroke="{WHITE}" stroke-width="3" filter="{d.glow(2)}"/>'
            f'<path d="M20,16 V44" stroke="{WHITE}" stroke-width="3"/>')


@picture("step_editor_mode_buttons", "pictures/settings/step_editor_modes.png", 2, (106, 60), (53, 30),
         "step position editor: mode buttons, frame 0 single at (380, 290), frame 1 double at (580, 290)")
def draw_step_modes(d, i):
    return button(d, 106, 60, "SINGLE" if i == 0 else "DOUBLE", GOLD if i == 0 else "#ff5a6e", 17,
                  "5 PANELS" if i == 0 else "10 PANELS")


@picture("step_editor_reset", "pictures/settings/step_editor_reset.png", 1, (104, 60), (52, 30),
         "step position editor: reset button at (480, 270)")
def draw_step_reset(d, i):
    return button(d, 104, 60, "RESET", MAGENTA, 19, "DEFAULTS")


# ---------------------------------------------------------------------------------------
# Account screens, profile and ranking

def field(d, w, h):
    fill = d.linear([(0, "#05070f"), (1, "#141a3c")], 0, 0, 0, 1)
    return (f'<path d="{chamfer_path(1.5, 1.5, w - 3, h - 3, min(10, h / 3))}" fill="{fill}" '
            f'stroke="{CYAN}" stroke-width="2"/>'
            f'<path d="M{10},{h - 7} H{w - 10}" stroke="{CYAN}" stroke-opacity="0.35" stroke-width="1"/>')


@picture("account_field", "pictures/account/field.png", 1, (424, 62), (212, 31),
         "login and account change screens: text field (player, password, e-mail)")
def draw_field(d, i):
    return field(d, 424, 62)


@picture("account_field_small", "pictures/account/field_small.png", 1, (206, 36), (103, 18),
         "registration screen: text field (name, last name, e-mail, player, password)")
def draw_field_small(d, i):
    return field(d, 206, 36)


ACCOUNT_BUTTONS = [
    ("account_button_login", "login", (222, 66), "LOGIN", None, CYAN, 26,
     "login screen: login button"),
    ("account_button_register", "register", (180, 46), "REGISTER", "NEW ACCOUNT", MAGENTA, 17,
     "login screen: button to the registration screen"),
    ("account_button_forgot", "forgot", (180, 46), "FORGOT", "PASSWORD", GOLD, 17,
     "login screen: forgotten-password button"),
    ("account_button_signup", "signup", (212, 68), "SIGN UP", None, "#8cff7a", 26,
     "registration screen: sign-up button"),
    ("account_button_update", "update", (190, 60), "UPDATE", None, CYAN, 24,
     "account change screen: update button"),
    ("account_button_social", "social", (318, 104), "JOIN US", "NEWS AND EVENTS ON OUR PAGE", "#4a8cff", 34,
     "profile screen: button opening the social-network page"),
    ("account_button_account", "account", (154, 46), "ACCOUNT", "CHANGE DATA", CYAN, 16,
     "profile screen: button to the account change screen"),
    ("account_button_logout", "logout", (152, 46), "LOGOUT", None, "#ff5a6e", 17,
     "profile screen: logout button"),
]


def account_button(role, key, size, label, sub, color, font, use):
    @picture(role, f"pictures/account/button_{key}.png", 1, size, (size[0] // 2, size[1] // 2), use)
    def draw(d, i):
        return button(d, size[0], size[1], label, color, font, sub)


for _button in ACCOUNT_BUTTONS:
    account_button(*_button)


@picture("account_arrows", "pictures/account/arrows.png", 2, (32, 24), (16, 12),
         "registration and account change screens: country arrows, frame 0 left, frame 1 right")
def draw_account_arrows(d, i):
    pts = "22,3 8,12 22,21" if i == 0 else "10,3 24,12 10,21"
    return f'<polygon points="{pts}" fill="{CYAN}" stroke="{WHITE}" stroke-width="2" stroke-linejoin="round"/>'


# Frame 0 is "no country chosen"; the others in this order (names for whoever shows them).
COUNTRIES = ["World", "Argentina", "Brazil", "Chile", "Colombia", "Mexico", "Peru", "Spain",
             "United States", "United Kingdom", "France", "Germany", "Italy", "Japan", "Sweden"]


def flag(d, k):
    w, h = 48, 32
    def stripes(colors, vertical=False):
        n = len(colors)
        if vertical:
            return "".join(f'<rect x="{f(w * j / n)}" width="{f(w / n + 0.3)}" height="{h}" fill="{c}"/>'
                           for j, c in enumerate(colors))
        return "".join(f'<rect y="{f(h * j / n)}" width="{w}" height="{f(h / n + 0.3)}" fill="{c}"/>'
                       for j, c in enumerate(colors))
    name = COUNTRIES[k]
    if name == "World":
        return (f'<rect width="{w}" height="{h}" fill="#1a2a6e"/>'
                f'<circle cx="24" cy="16" r="11" fill="none" stroke="{CYAN}" stroke-width="2"/>'
                f'<ellipse cx="24" cy="16" rx="5" ry="11" fill="none" stroke="{CYAN}" stroke-width="1.5"/>'
                f'<path d="M13,16 H35" stroke="{CYAN}" stroke-width="1.5"/>')
    if name == "Argentina":
        return stripes(["#74acdf", WHITE, "#74acdf"]) + '<circle cx="24" cy="16" r="4" fill="#f6b40e"/>'
    if name == "Brazil":
        return (f'<rect width="{w}" height="{h}" fill="#009c3b"/><polygon points="24,3 44,16 24,29 4,16" '
                f'fill="#ffdf00"/><circle cx="24" cy="16" r="7" fill="#002776"/>')
    if name == "Chile":
        return (stripes([WHITE, "#d52b1e"]) + '<rect width="16" height="16" fill="#0039a6"/>'
                f'<polygon points="{star(8, 8, 4.5)}" fill="{WHITE}"/>')
    if name == "Colombia":
        return ('<rect width="48" height="16" fill="#fcd116"/><rect y="16" width="48" height="8.2" fill="#003893"/>'
                '<rect y="24" width="48" height="8" fill="#ce1126"/>')
    if name == "Mexico":
        return stripes(["#006847", WHITE, "#ce1126"], True) + '<circle cx="24" cy="16" r="4" fill="#8c5a2b"/>'
    if name == "Peru":
        return stripes(["#d91023", WHITE, "#d91023"], True)
    if name == "Spain":
        return ('<rect width="48" height="8" fill="#aa151b"/><rect y="8" width="48" height="16" fill="#f1bf00"/>'
                '<rect y="24" width="48" height="8" fill="#aa151b"/>')
    if name == "United States":
        lines = "".join(f'<rect y="{f(j * 32 / 13)}" width="48" height="{f(32 / 13)}" fill="#b22234"/>'
                        for j in range(0, 13, 2))
        dots = "".join(f'<circle cx="{2.5 + 4 * x + (2 if y % 2 else 0)}" cy="{2.2 + 3.4 * y}" r="0.9" fill="{WHITE}"/>'
                       for y in range(5) for x in range(5 if y % 2 == 0 else 4))
        return f'<rect width="48" height="32" fill="{WHITE}"/>{lines}<rect width="21" height="17.2" fill="#3c3b6e"/>{dots}'
    if name == "United Kingdom":
        return ('<rect width="48" height="32" fill="#012169"/>'
                '<path d="M0,0 L48,32 M48,0 L0,32" stroke="#ffffff" stroke-width="6"/>'
                '<path d="M0,0 L48,32 M48,0 L0,32" stroke="#c8102e" stroke-width="2"/>'
                '<path d="M24,0 V32 M0,16 H48" stroke="#ffffff" stroke-width="10"/>'
                '<path d="M24,0 V32 M0,16 H48" stroke="#c8102e" stroke-width="6"/>')
    if name == "France":
        return stripes(["#0055a4", WHITE, "#ef4135"], True)
    if name == "Germany":
        return stripes(["#000000", "#dd0000", "#ffce00"])
    if name == "Italy":
        return stripes(["#009246", WHITE, "#ce2b37"], True)
    if name == "Japan":
        return f'<rect width="48" height="32" fill="{WHITE}"/><circle cx="24" cy="16" r="9" fill="#bc002d"/>'
    # Sweden
    return ('<rect width="48" height="32" fill="#006aa7"/><path d="M18,0 V32 M0,16 H48" '
            'stroke="#fecc00" stroke-width="6"/>')


def star(cx, cy, r):
    pts = []
    for k in range(10):
        rr = r if k % 2 == 0 else r * 0.4
        a = math.radians(-90 + 36 * k)
        pts.append(f"{f(cx + rr * math.cos(a))},{f(cy + rr * math.sin(a))}")
    return " ".join(pts)


@picture("account_flags", "pictures/account/flags.png", 15, (48, 32), (24, 16),
         "registration, account change and ranking screens: country flags, frame 0 World "
         "(no country), then " + ", ".join(COUNTRIES[1:]))
def draw_flag(d, i):
    return (f'<svg width="48" height="32">{flag(d, i)}</svg>'
            f'<rect x="0.5" y="0.5" width="47" height="31" fill="none" stroke="{INK}" stroke-opacity="0.6"/>')


@picture("account_avatar", "pictures/account/avatar.png", 1, (96, 96), (48, 48),
         "registration and profile screens: player avatar, frame per avatar (only avatar 0)")
def draw_avatar(d, i):
    fill = d.linear([(0, "#2a3a8a"), (1, INK)], 0, 0, 0, 1)
    return (f'<rect width="96" height="96" fill="{fill}"/>'
            f'<g transform="translate(8,4) scale(0.3)">{mascot(d)}</g>')


@picture("account_avatar_frame", "pictures/account/avatar_frame.png", 1, (108, 108), (54, 54),
         "registration and profile screens: frame drawn around the avatar")
def draw_avatar_frame(d, i):
    return frame_border(d, 108, 108, 14, MAGENTA)


@picture("profile_board", "pictures/account/profile_board.png", 1, (960, 540), (480, 270),
         "profile screen: labelled boxes behind the level, credits, score and grade counts")
def draw_profile_board(d, i):
    def box(x, y, w, h, label, color):
        return (f'<path d="{chamfer_path(x - w / 2, y - h / 2, w, h, 10)}" fill="{INK}" fill-opacity="0.8" '
                f'stroke="{color}" stroke-width="2"/>'
                + text(x, y - h / 2 - 12, label, 14, color, weight=800))
    out = box(660, 155, 110, 40, "LEVEL", CYAN) + box(790, 155, 110, 40, "CREDITS", CYAN)
    out += box(725, 205 + 10, 240, 40, "", GOLD) + text(580, 215, "SCORE", 13, GOLD, anchor="end", weight=800)
    for x, label, k in ((160, "SD", 0), (370, "SP", 1), (580, "A", 2), (787, "F", 6)):
        color = GRADES[k][2]
        out += (f'<path d="{chamfer_path(x - 80, 372, 160, 78, 14)}" fill="{INK}" fill-opacity="0.8" '
                f'stroke="{color}" stroke-width="2.5"/>'
                + text(x, 360, f"GRADE {label}", 16, color, weight=900))
    return out


@picture("ranking_table", "pictures/account/ranking_table.png", 1, (960, 540), (480, 270),
         "ranking screen: table over the background, a stripe per row on y = 94 + 40 i, with "
         "column heads")
def draw_ranking_table(d, i):
    heads = (text(80, 62, "#", 14, CYAN, weight=900) + text(330, 62, "PLAYER", 14, CYAN, weight=900)
             + text(455, 62, "LEVEL", 14, CYAN, weight=900) + text(535, 62, "COUNTRY", 14, CYAN, weight=900)
             + text(740, 62, "SCORE", 14, CYAN, weight=900))
    rows = ""
    for k in range(10):
        y = 94 + 40 * k
        rows += (f'<path d="{hexbar_path(60, y - 16, 840, 34)}" fill="{DUSK if k % 2 else NIGHT}" '
                 f'fill-opacity="0.85" stroke="{GOLD if k < 3 else CYAN}" stroke-opacity="{0.9 if k < 3 else 0.3}" '
                 f'stroke-width="1.5"/>'
                 + text(80, y, str(k + 1), 16, GOLD if k < 3 else WHITE, weight=900))
    return heads + rows


# ---------------------------------------------------------------------------------------
# Fonts: ttf sizes are points at the design surface.

FONTS = [
    ("font_small", "ttf", "fonts/DejaVuSans.ttf", 13, "",
     "small print: loader and reload progress, hints"),
    ("font_text", "ttf", "fonts/DejaVuSans.ttf", 18, "",
     "ordinary text: messages, the tutorial, field values, info lines"),
    ("font_text_bold", "ttf", "fonts/DejaVuSans-Bold.ttf", 18, "",
     "bold text: ranking rows, labels, option values, results counts"),
    ("font_heading", "ttf", "fonts/DejaVuSansCondensed-Bold.ttf", 24, "",
     "headings in capitals: song title, channel name, category, artist"),
    ("font_large_bold", "ttf", "fonts/DejaVuSans-Bold.ttf", 34, "",
     "large bold type: the profile's user id, the countdown numbers"),
    ("font_level_large", "ttf", "fonts/DejaVuSansCondensed-Bold.ttf", 40, "",
     "level carousel: the centre cell's level"),
    ("font_level_middle", "ttf", "fonts/DejaVuSansCondensed-Bold.ttf", 28, "",
     "level carousel: the neighbour cells' levels; results: the level badge"),
    ("font_level_small", "ttf", "fonts/DejaVuSansCondensed-Bold.ttf", 18, "",
     "level carousel outer cells and the mini hexagon levels"),
    ("combo", "digits", "judge_combo_digits", "", "0123456789",
     "play screen: the combo number"),
    ("miss_combo", "digits", "judge_miss_digits", "", "0123456789",
     "play screen: the miss-combo number"),
]


# ---------------------------------------------------------------------------------------

def write(path, content):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as out:
        out.write(content)
    os.replace(tmp, path)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: pictures.py ASSETS_DIR")
    assets = sys.argv[1]
    roles = [p["role"] for p in PICTURES] + [fo[0] for fo in FONTS]
    if len(roles) != len(set(roles)):
        sys.exit("pictures.py: a role is declared twice")
    for p in PICTURES:
        d = Doc(p["frames"] * p["width"], p["height"])
        body = "".join(
            f'<svg x="{k * p["width"]}" y="0" width="{p["width"]}" height="{p["height"]}" '
            f'overflow="hidden">{p["draw"](d, k)}</svg>' for k in range(p["frames"]))
        write(os.path.join(assets, "src", "svg", p["file"][:-4] + ".svg"), d.svg(body))
    header = "# Written by assets/src/pictures.py from its declarations; edit them there.\n"
    write(os.path.join(assets, "roles", "pictures.tsv"),
          header + "role\tfile\tframes\tframe_width\tframe_height\torigin_x\torigin_y\n"
          + "".join(f'{p["role"]}\t{p["file"]}\t{p["frames"]}\t{p["width"]}\t{p["height"]}\t'
                    f'{p["ox"]}\t{p["oy"]}\n' for p in PICTURES))
    write(os.path.join(assets, "roles", "fonts.tsv"),
          header + "role\tkind\tsource\tsize\tchars\n"
          + "".join(f"{r}\t{k}\t{s}\t{z}\t{c}\n" for r, k, s, z, c, _ in FONTS))
    lines = ["# Picture and font roles", "",
             "Written by assets/src/pictures.py with pictures.tsv and fonts.tsv; edit the "
             "declarations there. The engine loads every picture and font by these roles.",
             "Frames of a picture stand side by side in one row; the origin is the point "
             "placed on the drawing position.", "", "## Pictures", ""]
    lines += [f'- `{p["role"]}`: {p["use"]}' for p in PICTURES]
    lines += ["", "## Fonts", ""]
    lines += [f"- `{r}`: {use}" for r, _, _, _, _, use in FONTS]
    write(os.path.join(assets, "roles", "README.md"), "\n".join(lines) + "\n")
    print(f"pictures.py: {len(PICTURES)} pictures, {len(FONTS)} fonts")


if __name__ == "__main__":
    main()
