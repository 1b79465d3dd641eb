"""Small helpers for drawing the game's pictures as SVG: documents with their own
gradients and filters, hexagons, chamfered panels, outlined text and the palette."""
import math
import random

# Palette. Corner panels: down arrows blue, up arrows red; the centre yellow.
INK = "#070a17"          # deepest background
NIGHT = "#0d1330"        # background
DUSK = "#1a2150"         # raised panels
CYAN = "#38e4ff"         # the game's glow
MAGENTA = "#ff3d9a"
GOLD = "#ffd23f"
WHITE = "#ffffff"
PANEL = {
    "blue": ("#1d5cff", "#8cc4ff", "#06206e"),
    "red": ("#ff2447", "#ff9aa8", "#6e0616"),
    "yellow": ("#ffc000", "#fff38a", "#6e4a00"),
}
DISPLAY = "League Spartan"   # headings baked into pictures (assets/src/fonts)
TEXT = "DejaVu Sans"         # small print baked into pictures (assets/fonts)


def f(v):
    """Number as short SVG text."""
    s = f"{v:.2f}".rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def hex_points(cx, cy, r, pointy=True, sy=1.0):
    start = 30 if pointy else 0
    pts = []
    for k in range(6):
        a = math.radians(start + 60 * k)
        pts.append(f"{f(cx + r * math.cos(a))},{f(cy + r * math.sin(a) * sy)}")
    return " ".join(pts)


def chamfer_path(x, y, w, h, c):
    """A rectangle with its four corners cut at 45 degrees: the game's panel shape."""
    return (f"M{f(x + c)},{f(y)} H{f(x + w - c)} L{f(x + w)},{f(y + c)} V{f(y + h - c)} "
            f"L{f(x + w - c)},{f(y + h)} H{f(x + c)} L{f(x)},{f(y + h - c)} V{f(y + c)} Z")


def hexbar_path(x, y, w, h):
    """A long bar whose ends are half hexagons."""
    c = h / 2
    return (f"M{f(x + c)},{f(y)} H{f(x + w - c)} L{f(x + w)},{f(y + c)} L{f(x + w - c)},{f(y + h)} "
            f"H{f(x + c)} L{f(x)},{f(y + c)} Z")


class Doc:
    """One SVG file: a strip of equal frames side by side, with shared definitions."""

    def __init__(self, width, height):
        self.width, self.height = width, height
        self.defs = []
        self.count = 0
        self.filters = {}

    def uid(self, prefix):
        self.count += 1
        return f"{prefix}{self.count}"

    def linear(self, stops, x1=0, y1=0, x2=0, y2=1):
        """A gradient along the line from (x1, y1) to (x2, y2), in units of the shape's box."""
        return self._gradient("linearGradient", "l", f'x1="{f(x1)}" y1="{f(y1)}" x2="{f(x2)}" y2="{f(y2)}"', stops)

    def radial(self, stops, cx=0.5, cy=0.5, r=0.5):
        """A gradient from the centre (cx, cy) out to radius r, in units of the shape's box."""
        return self._gradient("radialGradient", "r", f'cx="{f(cx)}" cy="{f(cy)}" r="{f(r)}"', stops)

    def _gradient(self, element, prefix, geometry, stops):
        gid = self.uid(prefix)
        stop_svg = "".join(self._stop(s) for s in stops)
        self.defs.append(f'<{element} id="{gid}" {geometry}>{stop_svg}</{element}>')
        return f"url(#{gid})"

    @staticmethod
    def _stop(s):
        offset, color = s[0], s[1]
        opacity = s[2] if len(s) > 2 else 1
        return f'<stop offset="{f(offset)}" stop-color="{color}" stop-opacity="{f(opacity)}"/>'

    def blur(self, sd):
        """A filter that softens a shape into a glow (the shape itself is not kept)."""
        return self._filter("b", sd, f'<feGaussianBlur stdDeviation="{f(sd)}"/>')

    def glow(self, sd):
        """A filter that keeps the shape and adds its own blurred light around it."""
        return self._filter("g", sd, f'<feGaussianBlur stdDeviation="{f(sd)}" result="b"/>'
                            '<feMerge><feMergeNode in="b"/><feMergeNode in="b"/>'
                            '<feMergeNode in="SourceGraphic"/></feMerge>')

    def _filter(self, prefix, sd, effects):
        """One definition per kind and strength, shared by every shape of the file."""
        key = (prefix, sd)
        if key not in self.filters:
            fid = self.uid(prefix)
            self.defs.append(f'<filter id="{fid}" x="-60%" y="-60%" width="220%" height="220%">'
                             f'{effects}</filter>')
            self.filters[key] = fid
        return f"url(#{self.filters[key]})"

    def svg(self, body):
        return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{self.width}" '
                f'height="{self.height}" viewBox="0 0 {self.width} {self.height}">'
                f'<defs>{"".join(self.defs)}</defs>{body}</svg>\n')


def text(x, y, s, size, fill=WHITE, anchor="middle", family=DISPLAY, weight=800,
         stroke=None, stroke_width=0, extra=""):
    """Text whose y is the middle of its capitals, so it centres on a line."""
    s = s.replace("&", "&amp;").replace("<", "&lt;")
    base = y + size * 0.36
    common = (f'x="{f(x)}" y="{f(base)}" font-family="{family}" font-size="{f(size)}" '
              f'font-weight="{weight}" text-anchor="{anchor}" {extra}')
    out = ""
    if stroke:
        out += (f'<text {common} fill="none" stroke="{stroke}" stroke-width="{f(stroke_width)}" '
                f'stroke-linejoin="round">{s}</text>')
    out += f'<text {common} fill="{fill}">{s}</text>'
    return out


def hexfield(d, w, h, r, seed, line=CYAN, line_opacity=0.10, lit=0.06, lit_color=CYAN, gap=2.0):
    """A honeycomb of hexagon outlines over the whole area, a few of them lit."""
    rng = random.Random(seed)
    dx = r * math.sqrt(3)
    dy = r * 1.5
    out = [f'<g fill="none" stroke="{line}" stroke-opacity="{f(line_opacity)}" stroke-width="1.4">']
    lit_cells = []
    row = 0
    y = -r
    while y < h + r:
        x = -dx + (dx / 2 if row % 2 else 0)
        while x < w + dx:
            out.append(f'<polygon points="{hex_points(x, y, r - gap)}"/>')
            if rng.random() < lit:
                lit_cells.append((x, y, rng.uniform(0.08, 0.35)))
            x += dx
        y += dy
        row += 1
    out.append("</g>")
    for x, y, a in lit_cells:
        out.append(f'<polygon points="{hex_points(x, y, r - gap - 1)}" fill="{lit_color}" '
                   f'fill-opacity="{f(a * 0.5)}" stroke="{lit_color}" stroke-opacity="{f(a)}" '
                   f'stroke-width="1.6"/>')
    return "".join(out)
