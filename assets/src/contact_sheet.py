#!/usr/bin/python3
"""Contact sheets for looking at the pictures: play screens put together from the real
PNGs at their play positions and scales, and a sheet of every picture of a group.
Usage: contact_sheet.py ASSETS_DIR OUT_DIR   (writes OUT_DIR/*.png; needs rsvg-convert)"""
import base64
import csv
import os
import subprocess
import sys

SCALE = 1.2692307692307694


def load_table(assets):
    with open(os.path.join(assets, "roles", "pictures.tsv"), encoding="utf-8") as table:
        rows = [line for line in table if not line.startswith("#")]
    return {r["role"]: r for r in csv.DictReader(rows, delimiter="\t")}


class Sheet:
    def __init__(self, assets, table, width, height):
        self.assets, self.table = assets, table
        self.width, self.height = width, height
        self.parts = []
        self.images = {}

    def _href(self, role):
        if role not in self.images:
            with open(os.path.join(self.assets, self.table[role]["file"]), "rb") as png:
                self.images[role] = "data:image/png;base64," + base64.b64encode(png.read()).decode()
        return self.images[role]

    def draw(self, role, x, y, frame=0, scale=1.0, sx=None, sy=None, opacity=1.0, mirror=False,
             width=None, height=None):
        """Draws one frame with its origin on (x, y), as the engine does."""
        r = self.table[role]
        fw, fh = int(r["frame_width"]), int(r["frame_height"])
        ox, oy = int(r["origin_x"]), int(r["origin_y"])
        sx = (sx or scale) * (-1 if mirror else 1)
        sy = sy or scale
        if width:
            sx = width / fw
        if height:
            sy = height / fh
        frames = int(r["frames"])
        clip = f"c{len(self.parts)}"
        self.parts.append(
            f'<g transform="translate({x},{y}) scale({sx},{sy}) translate({-ox},{-oy})" opacity="{opacity}">'
            f'<clipPath id="{clip}"><rect width="{fw}" height="{fh}"/></clipPath>'
            f'<g clip-path="url(#{clip})"><image x="{-frame * fw}" y="0" width="{frames * fw}" '
            f'height="{fh}" href="{self._href(role)}"/></g></g>')

    def text(self, x, y, s, size=14, color="#ffffff", anchor="middle"):
        self.parts.append(f'<text x="{x}" y="{y}" font-family="DejaVu Sans" font-weight="bold" '
                          f'font-size="{size}" fill="{color}" text-anchor="{anchor}">{s}</text>')

    def save(self, path):
        svg = (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" height="{self.height}">'
               f'<rect width="100%" height="100%" fill="#000"/>{"".join(self.parts)}</svg>')
        tmp = path + ".svg"
        with open(tmp, "w", encoding="utf-8") as out:
            out.write(svg)
        subprocess.run(["rsvg-convert", "-o", path, tmp], check=True)
        os.remove(tmp)


PANELS = ["down_left", "up_left", "center", "up_right", "down_right"]


def play_single(assets, table, out):
    s = Sheet(assets, table, 960, 540)
    s.draw("bg_hexagons", 480, 270, opacity=0.7)
    s.draw("noteskin_receptors", 480, 80, 0, SCALE)
    s.draw("noteskin_receptors", 480, 80, 1, SCALE, opacity=0.5)
    xx = 353
    for j, p in enumerate(PANELS):
        s.draw(f"noteskin_{p}", xx + 64 * j, 80 + 120 + 40 * j, j % 6, SCALE)
        s.draw(f"noteskin_{p}", xx + 64 * j, 470, (j + 3) % 6, SCALE)
    # a hold on the centre panel and one on up-right, from y 260 to 420
    for j in (2, 3):
        p = PANELS[j]
        s.draw(f"noteskin_{p}_body", xx + 64 * j, 300, 1, width=66, height=140)
        s.draw(f"noteskin_{p}_bottom", xx + 64 * j, 440, 1, SCALE)
        s.draw(f"noteskin_{p}", xx + 64 * j, 300, 1, SCALE)
    s.draw("play_mine", xx + 64 * 0, 360, 2, 1.1)
    for k, x in enumerate((343, 409, 475, 541, 607)):
        if k in (0, 4):
            s.draw("play_receptor_flash", x, 88, 1, SCALE)
    s.draw("lifebar_back", 480, 22)
    s.draw("lifebar_fill", 173, 8, 1, sx=1, sy=1, width=None)
    s.draw("lifebar_frame", 480, 22)
    s.draw("judge_words", 480, 230, 0, 0.6)
    s.draw("judge_combo_label", 480, 269, 0, 1.1)
    for k, digit in enumerate("042"):
        s.draw("judge_combo_digits", 480 + (k - 1) * 32 * 1.1, 300, int(digit), 1.1)
    pads = [("pad_corner_blue", 98, 424, True, 0), ("pad_corner_red", 98, 116, True, 1),
            ("pad_center", 735, 270, False, 0), ("pad_center", 226, 270, False, 1),
            ("pad_corner_red", 862, 116, False, 0), ("pad_corner_blue", 862, 424, False, 0)]
    for role, x, y, mirror, frame in pads:
        s.draw(role, x, y, frame, opacity=0.8, mirror=mirror)
    s.save(os.path.join(out, "play_single.png"))


def play_double(assets, table, out):
    s = Sheet(assets, table, 960, 540)
    s.draw("bg_hexagons", 480, 270, opacity=0.7)
    for cx in (319, 639):
        s.draw("noteskin_receptors", cx, 80, 0, SCALE)
    for j in range(10):
        p = PANELS[j % 5]
        s.draw(f"noteskin_{p}", 190 + 64 * j, 160 + 30 * j, j % 6, SCALE)
    s.draw("lifebar_back", 480, 22)
    s.draw("lifebar_fill", 173, 8, 2)
    s.draw("lifebar_frame", 480, 22)
    s.draw("judge_words", 480, 230, 4, 0.6)
    s.draw("judge_combo_label", 480, 269, 1, 1.1)
    for k, digit in enumerate("007"):
        s.draw("judge_miss_digits", 480 + (k - 1) * 32 * 1.1, 300, int(digit), 1.1)
    small = {"down_left": ("pad_corner_blue_small", True), "up_left": ("pad_corner_red_small", True),
             "center": ("pad_center_small", False), "up_right": ("pad_corner_red_small", False),
             "down_right": ("pad_corner_blue_small", False)}
    spots = [(62, 466), (62, 300), (165, 383), (269, 300), (269, 466),
             (690, 466), (690, 300), (792, 383), (898, 300), (898, 466)]
    for n, (x, y) in enumerate(spots):
        role, mirror = small[PANELS[n % 5]]
        s.draw(role, x, y, 1 if n == 2 else 0, opacity=0.8, mirror=mirror)
    s.save(os.path.join(out, "play_double.png"))


def play_portrait(assets, table, out):
    s = Sheet(assets, table, 540, 960)
    s.draw("bg_hexagons", 270, 480, opacity=0.7, width=540, height=960)
    s.draw("noteskin_receptors", 270, 80, 0, SCALE)
    for j, p in enumerate(PANELS):
        s.draw(f"noteskin_{p}", 143 + 64 * j, 200 + 50 * j, j, SCALE)
    s.draw("lifebar_back", 270, 22, 0, 0.8)
    s.draw("lifebar_fill", 21, 8, 1, 0.8)
    s.draw("lifebar_frame", 270, 22, 0, 0.8)
    pads = [("pad_corner_blue", 108, 834, True), ("pad_corner_red", 108, 630, True),
            ("pad_center", 270, 723, False), ("pad_corner_red", 432, 630, False),
            ("pad_corner_blue", 432, 834, False)]
    for role, x, y, mirror in pads:
        s.draw(role, x, y, 0, opacity=0.8, mirror=mirror)
    s.save(os.path.join(out, "play_portrait.png"))


def shell_screens(assets, table, out):
    s = Sheet(assets, table, 960, 540)
    s.draw("title_background", 480, 270)
    s.draw("shell_top_bar", 480, 19)
    s.draw("shell_bottom_bar", 480, 520)
    s.draw("title_logo_glow", 480, 270, opacity=0.7)
    s.draw("title_logo", 480, 270, scale=0.95)
    s.draw("title_press", 480, 450, opacity=0.9)
    s.save(os.path.join(out, "screen_title.png"))

    s = Sheet(assets, table, 960, 540)
    s.draw("bg_hexagons", 480, 270)
    s.draw("bg_hexagons_glow", 480, 270, opacity=0.5)
    s.draw("menu_band", 191, 270)
    s.draw("menu_character_glow", 137, 270, opacity=0.6)
    s.draw("menu_character", 207, 270)
    s.draw("menu_entry_play", 640, 270, scale=0.95)
    s.draw("shell_top_bar", 480, 19)
    s.draw("shell_titles", 20, 19, 1)
    s.draw("shell_bottom_bar", 480, 520)
    s.draw("menu_credits_button", 900, 478)
    s.text(610, 365, "Double tap to enter or swipe to change option.", 16)
    s.save(os.path.join(out, "screen_menu.png"))

    s = Sheet(assets, table, 960, 540)
    s.draw("banner_default", 0, 0, width=960, height=540, opacity=0.6)
    for k, y in enumerate((111.5, 150.5, 180.5, 210.5, 240.5, 270.5, 300.5, 330.5)):
        s.draw("results_bar", 111.5, y, k)
    s.text(480, 128, "HEXA SUNRISE", 16)
    for k, y in enumerate((171, 201, 231, 261, 291, 321, 351)):
        s.text(410, y, ["512", "034", "007", "001", "000", "498", "528.500"][k], 18, anchor="end")
    s.draw("results_grade", 243, 221, 2)
    for k, y in enumerate((397, 433, 467)):
        s.draw("results_info_left", 203, y, k)
        s.draw("results_info_right", 757, y, k)
    s.draw("results_level_badge", 480, 427, 0)
    s.text(480, 434, "12", 30)
    s.draw("results_countdown_panel", 480, 53)
    s.text(480, 64, "18", 30)
    for x, y, d in ((53, 486, "down_left"), (906, 486, "down_right"), (53, 53, "up_left"), (906, 53, "up_right")):
        s.draw(f"select_arrow_{d}", x, y)
    for k, y in enumerate((150, 180, 210)):
        s.draw("select_status_box", 885, y)
    s.draw("select_bottom_bar", 480, 527)
    s.save(os.path.join(out, "screen_results.png"))

    s = Sheet(assets, table, 960, 540)
    s.draw("bg_hexagons", 480, 270)
    s.draw("wheel_info_panel", 480, 231)
    s.draw("wheel_info_glow", 480, 231, opacity=0.7)
    s.draw("banner_default", 307.5, 133.5)
    s.draw("wheel_title_bar", 480, 370)
    s.text(480, 376, "COPPER LANTERNS", 18)
    s.draw("wheel_button_single", 240, 460)
    s.draw("wheel_button_double", 722, 460)
    s.draw("banner_default", 30, 156.5, width=192, height=107)
    s.draw("banner_default", 736, 156.5, width=192, height=107)
    s.draw("wheel_side_frame", 126, 210)
    s.draw("wheel_side_frame", 832, 210)
    s.draw("wheel_song_frame", 480, 231)
    rows = [(297, [69, 114, 159, 204], [756, 801, 846, 891]), (334, [48, 93, 138, 183], [777, 822, 867, 912]),
            (371, [70, 115, 160, 205], [755, 800, 845, 890])]
    n = 0
    for y, left, right in rows:
        for x in left:
            s.draw("wheel_mini_hex", x, y, 1 if n < 5 else 0)
            n += 1
        for x in right:
            s.draw("wheel_mini_hex", x, y, 2 if n < 15 else 0)
    s.draw("select_top_bar", 480, 53)
    s.text(360, 58, "ORIGINALTUNES", 18, anchor="end")
    s.text(696, 58, "Pellomira", 18, anchor="end")
    s.text(480, 64, "97", 30)
    for x, y, d in ((53, 486, "down_left"), (906, 486, "down_right"), (53, 53, "up_left"), (906, 53, "up_right")):
        s.draw(f"select_arrow_{d}", x, y)
    s.draw("select_bottom_bar", 480, 527)
    s.save(os.path.join(out, "screen_wheel.png"))


def group_sheet(assets, table, out, name, roles, width=960):
    """Every frame of the given roles, at their own size, in rows."""
    x, y, row_h = 10, 10, 0
    placed = []
    for role in roles:
        r = table[role]
        fw, fh, frames = int(r["frame_width"]), int(r["frame_height"]), int(r["frames"])
        scale = min(1.0, (width - 20) / fw, 300 / fh)
        for k in range(frames):
            w, h = fw * scale, fh * scale + 16
            if x + w > width - 10:
                x, y, row_h = 10, y + row_h + 10, 0
            placed.append((role, k, x, y, scale, w))
            x += w + 10
            row_h = max(row_h, h)
    s = Sheet(assets, table, width, int(y + row_h + 20))
    for role, k, x, y, scale, w in placed:
        r = table[role]
        s.parts.append(f'<rect x="{x}" y="{y}" width="{w}" height="{int(r["frame_height"]) * scale}" '
                       f'fill="#333"/>')
        s.draw(role, x + int(r["origin_x"]) * scale, y + int(r["origin_y"]) * scale, k, scale)
        s.text(x + w / 2, y + int(r["frame_height"]) * scale + 13, f"{role}:{k}", 9, "#9ff")
    s.save(os.path.join(out, f"sheet_{name}.png"))


def main():
    assets, out = sys.argv[1], sys.argv[2]
    os.makedirs(out, exist_ok=True)
    table = load_table(assets)
    play_single(assets, table, out)
    play_double(assets, table, out)
    play_portrait(assets, table, out)
    shell_screens(assets, table, out)
    groups = {}
    for role, r in table.items():
        folder = r["file"].split("/")[-2]
        groups.setdefault(folder, []).append(role)
    for name, roles in groups.items():
        big = [ro for ro in roles if int(table[ro]["frame_width"]) >= 540]
        small = [ro for ro in roles if ro not in big]
        if small:
            group_sheet(assets, table, out, name, small)
        if big:
            group_sheet(assets, table, out, name + "_full", big, 1940)
    print(f"contact_sheet: written to {out}")


if __name__ == "__main__":
    main()
