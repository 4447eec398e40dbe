#!/usr/bin/python3
"""Writes the splash page's animation data (the JSON format lottie-web
plays): the store's logo assembling itself, then the product name and the
slogan under it.

The picture comes from our own sources at build time: the four tiles of the
logo from the store's one SVG logo, the characters as outlines taken from
Noto Sans CJK SC (fonts-noto-cjk) with fontTools, so the page needs no font
at run time. Each distinct character of a weight is stored once and the
text layers refer to it, as lottie's glyph table intends.

Timeline (30 frames a second, frames 0 to 90): four dots in the logo's
grid pop and fade (0-11); the four tiles fly in on circular arcs (9-63);
a violet and a yellow spark flash up beside the logo (53-63) and go out;
the logo pulses to 110 % (65-77); the two lines fade in (10-20). Every
key frame lies at or before frame 77, so nothing moves after it.

  splash_animation.py --logo ui/public/logo.svg --output out/lottie.json
"""

import argparse
import json
import math
import os
import sys
import xml.etree.ElementTree as ET

WIDTH, HEIGHT = 2048, 1360
FRAME_RATE = 30
LAST_FRAME = 90
SETTLED_FRAME = 77

NAME = "澄澜应用商店"
SLOGAN = "海量正版应用 | 安全可信 | 升级卸载一键搞定"
NAME_SIZE, SLOGAN_SIZE = 64, 36
NAME_COLOUR = (0x33, 0x33, 0x33)
SLOGAN_COLOUR = (0x88, 0x88, 0x88)
FAMILY = "Noto Sans CJK SC"
FONT_DIR = "/usr/share/fonts/opentype/noto"
FONTS = {  # style -> (lottie font name, collection file)
    "Bold": ("NotoSansCJKsc-Bold", "NotoSansCJK-Bold.ttc"),
    "Regular": ("NotoSansCJKsc-Regular", "NotoSansCJK-Regular.ttc"),
}
GLYPH_SIZE = 100  # lottie scales glyph outlines by font size / 100

# Layout in composition units: the logo's tile area is LOGO_SPAN wide,
# centred at LOGO_CENTRE; the name and slogan baselines sit under it.
LOGO_SPAN = 360
LOGO_CENTRE = (WIDTH / 2, 565)
NAME_BASELINE = 890
SLOGAN_BASELINE = 972

VIOLET = (0x8b, 0x5c, 0xf6)
SPARK_YELLOW = (0xff, 0xd4, 0x3b)


def rounded(value):
    """One decimal is far below a pixel at any size the card shows."""
    value = round(value, 1)
    return int(value) if value == int(value) else value


def colour(rgb):
    return [rounded(c / 255 * 1000) / 1000 for c in rgb] + [1]


# ---------------------------------------------------------------- logo

def read_logo(path):
    """The logo's tiles as (x, y, size, radius, rgb) in its own units, and
    the centre of the tile area. Our logo is drawn from rounded squares."""
    root = ET.parse(path).getroot()
    tiles = []
    for element in root.iter():
        if element.tag.rsplit("}", 1)[-1] != "rect":
            continue
        x, y = float(element.get("x", 0)), float(element.get("y", 0))
        width, height = float(element.get("width")), float(element.get("height"))
        radius = float(element.get("rx", element.get("ry", 0)))
        fill = element.get("fill", "#000000").lstrip("#")
        tiles.append((x, y, width, height, radius, tuple(int(fill[i:i + 2], 16) for i in (0, 2, 4))))
    if len(tiles) != 4:
        raise ValueError(f"{path}: expected the logo's four tiles as <rect> elements, found {len(tiles)}")
    left = min(t[0] for t in tiles)
    top = min(t[1] for t in tiles)
    right = max(t[0] + t[2] for t in tiles)
    bottom = max(t[1] + t[3] for t in tiles)
    return tiles, (left, top, right, bottom)


# ------------------------------------------------------------ glyphs

class OutlinePen:
    """Collects a glyph's contours as lists of cubic segments in lottie's
    glyph units (size 100, y down, baseline at 0)."""

    def __init__(self, scale):
        self.scale = scale
        self.contours = []
        self.current = None
        self.start = None

    def point(self, p):
        return (p[0] * self.scale, -p[1] * self.scale)

    def moveTo(self, p):
        self.start = self.point(p)
        self.current = [self.start, []]  # first vertex, segments
        self.contours.append(self.current)
        self.last = self.start

    def lineTo(self, p):
        end = self.point(p)
        self.current[1].append((self.last, self.last, end, end))
        self.last = end

    def curveTo(self, *points):
        points = [self.point(p) for p in points]
        if len(points) != 3:
            raise ValueError("only cubic outlines are expected from CFF fonts")
        self.current[1].append((self.last, points[0], points[1], points[2]))
        self.last = points[2]

    def qCurveTo(self, *points):
        # Quadratic outlines (TrueType) become cubics, one per on-curve span.
        points = [self.point(p) for p in points]
        *offs, end = points
        implied = []
        for a, b in zip(offs, offs[1:]):
            implied.append(((a[0] + b[0]) / 2, (a[1] + b[1]) / 2))
        ends = implied + [end]
        for control, finish in zip(offs, ends):
            begin = self.last
            c1 = (begin[0] + 2 / 3 * (control[0] - begin[0]), begin[1] + 2 / 3 * (control[1] - begin[1]))
            c2 = (finish[0] + 2 / 3 * (control[0] - finish[0]), finish[1] + 2 / 3 * (control[1] - finish[1]))
            self.current[1].append((begin, c1, c2, finish))
            self.last = finish

    def closePath(self):
        if self.last != self.start:
            self.current[1].append((self.last, self.last, self.start, self.start))
            self.last = self.start
        self.current = None

    endPath = closePath

    def addComponent(self, name, transform):
        raise ValueError("composite glyphs are not expected in CFF fonts")


def lottie_path(contour):
    """One closed contour as lottie's vertices with relative tangents."""
    first, segments = contour
    vertices, ins, outs = [first], [(0, 0)], []
    for start, c1, c2, end in segments:
        outs.append((c1[0] - start[0], c1[1] - start[1]))
        vertices.append(end)
        ins.append((c2[0] - end[0], c2[1] - end[1]))
    # The closing segment ends on the first vertex: its in-tangent belongs there.
    vertices.pop()
    ins[0] = ins.pop()
    pack = lambda points: [[rounded(x), rounded(y)] for x, y in points]  # noqa: E731
    return {"ty": "sh", "ks": {"a": 0, "k": {"i": pack(ins), "o": pack(outs), "v": pack(vertices), "c": True}}}


def find_face(collection_path):
    from fontTools.ttLib import TTCollection
    collection = TTCollection(collection_path, lazy=True)
    for font in collection.fonts:
        if font["name"].getDebugName(1) == FAMILY:
            return font
    raise ValueError(f"{collection_path} holds no face of {FAMILY}")


def glyph_chars(text, style, font_path):
    """lottie glyph entries for the distinct characters of `text`."""
    font = find_face(font_path)
    cmap = font.getBestCmap()
    glyph_set = font.getGlyphSet()
    scale = GLYPH_SIZE / font["head"].unitsPerEm
    chars = []
    for ch in dict.fromkeys(text):  # first appearance order, each once
        if ord(ch) not in cmap:
            raise ValueError(f"{FAMILY} {style} has no glyph for {ch!r}")
        glyph = glyph_set[cmap[ord(ch)]]
        pen = OutlinePen(scale)
        glyph.draw(pen)
        shapes = [lottie_path(c) for c in pen.contours if c[1]]
        data = {"shapes": [{"ty": "gr", "it": shapes, "nm": ch}]} if shapes else {}
        chars.append({"ch": ch, "size": GLYPH_SIZE, "style": style, "w": rounded(glyph.width * scale),
                      "data": data, "fFamily": FAMILY})
    return chars


# ------------------------------------------------------- properties

def static(value):
    return {"a": 0, "k": value}


def ease(dimensions, out_x=0.33, in_x=0.25):
    return {"o": {"x": [out_x] * dimensions, "y": [0] * dimensions},
            "i": {"x": [in_x] * dimensions, "y": [1] * dimensions}}


def animated(keys, dimensions=1):
    """keys: [(frame, value), ...]; eased between neighbours; the last key
    holds its value."""
    frames = []
    for index, (frame, value) in enumerate(keys):
        key = {"t": frame, "s": value if isinstance(value, list) else [value]}
        if index < len(keys) - 1:
            key.update(ease(dimensions))
        frames.append(key)
    return {"a": 1, "k": frames}


def transform(position=(0, 0), anchor=(0, 0), scale=100, rotation=0, opacity=100):
    def prop(value, dims):
        return value if isinstance(value, dict) else static(value if dims == 1 else list(value))
    return {
        "o": prop(opacity, 1),
        "r": prop(rotation, 1),
        "p": prop(list(position) + [0] if not isinstance(position, dict) else position, 3),
        "a": static(list(anchor) + [0]),
        "s": prop([scale, scale, 100] if not isinstance(scale, dict) else scale, 3),
    }


def shape_group(name, item, rgb):
    return {"ty": "gr", "nm": name, "it": [
        item,
        {"ty": "fl", "c": static(colour(rgb)), "o": static(100), "r": 1},
        {"ty": "tr", "p": static([0, 0]), "a": static([0, 0]), "s": static([100, 100]), "r": static(0),
         "o": static(100), "sk": static(0), "sa": static(0)},
    ]}


def layer(index, name, kind, ks, **extra):
    base = {"ddd": 0, "ind": index, "ty": kind, "nm": name, "sr": 1, "ks": ks, "ao": 0,
            "ip": 0, "op": LAST_FRAME + 1, "st": 0, "bm": 0}
    base.update(extra)
    return base


def precomp_layer(index, name, ref, ks):
    return layer(index, name, 0, ks, refId=ref, w=WIDTH, h=HEIGHT)


def scale_keys(keys):
    return animated([(f, [v, v, 100]) for f, v in keys], 3)


def arc_motion(start, end, frames, bend):
    """Position keys along a circular arc from start to end: a cubic with
    the arc's tangents (`bend` is the arc's angle in radians, its sign the
    side it bulges to)."""
    (x0, y0), (x1, y1) = start, end
    chord = math.hypot(x1 - x0, y1 - y0)
    radius = chord / (2 * math.sin(abs(bend) / 2))
    handle = 4 / 3 * math.tan(abs(bend) / 4) * radius
    direction = math.atan2(y1 - y0, x1 - x0)
    turn = bend / 2
    out_angle, in_angle = direction - turn, direction + turn
    to = [rounded(handle * math.cos(out_angle)), rounded(handle * math.sin(out_angle)), 0]
    ti = [rounded(-handle * math.cos(in_angle)), rounded(-handle * math.sin(in_angle)), 0]
    first, last = frames
    return {"a": 1, "k": [
        {"t": first, "s": [rounded(x0), rounded(y0), 0], "to": to, "ti": ti,
         "o": {"x": 0.3, "y": 0}, "i": {"x": 0.2, "y": 1}},
        {"t": last, "s": [rounded(x1), rounded(y1), 0]},
    ]}


# ------------------------------------------------------- compositions

def logo_geometry(logo_path):
    tiles, (left, top, right, bottom) = read_logo(logo_path)
    factor = LOGO_SPAN / (right - left)
    centre_x, centre_y = (left + right) / 2, (top + bottom) / 2
    placed = []
    for x, y, w, h, r, rgb in tiles:
        cx = LOGO_CENTRE[0] + (x + w / 2 - centre_x) * factor
        cy = LOGO_CENTRE[1] + (y + h / 2 - centre_y) * factor
        placed.append({"centre": (cx, cy), "size": (w * factor, h * factor), "radius": r * factor, "rgb": rgb})
    return placed


def dots_comp(tiles):
    layers = []
    for index, tile in enumerate(tiles):
        item = {"ty": "el", "p": static([0, 0]), "s": static([64, 64])}
        ks = transform(position=tile["centre"],
                       scale=scale_keys([(0, 60), (5, 120), (8, 100)]),
                       opacity=animated([(0, 0), (3, 100), (7, 100), (11, 0)]))
        layers.append(layer(index + 1, f"dot {index + 1}", 4, ks, op=12,
                            shapes=[shape_group("dot", item, tile["rgb"])]))
    return layers


# Each tile flies in from outside the logo along an arc (the lower two from
# the sides, bulging upwards, so they never cross the text); later tiles
# start later, so the logo fills in turn and is whole at frame 63.
TILE_FLIGHTS = [  # (start frame, end frame, start offset, arc angle, spin)
    (9, 45, (-520, -300), 1.6, -90),
    (15, 51, (540, -280), -1.6, 90),
    (21, 57, (-620, 40), 1.4, 90),
    (27, 63, (620, 20), -1.4, -90),
]


def pieces_comp(tiles):
    layers = []
    for index, (tile, (first, last, offset, bend, spin)) in enumerate(zip(tiles, TILE_FLIGHTS)):
        cx, cy = tile["centre"]
        item = {"ty": "rc", "p": static([0, 0]), "s": static([rounded(v) for v in tile["size"]]),
                "r": static(rounded(tile["radius"]))}
        ks = transform(position=arc_motion((cx + offset[0], cy + offset[1]), (cx, cy), (first, last), bend),
                       scale=scale_keys([(first, 30), (last, 100)]),
                       rotation=animated([(first, spin), (last, 0)]),
                       opacity=animated([(first, 0), (first + 6, 100)]))
        layers.append(layer(index + 1, f"tile {index + 1}", 4, ks, ip=first,
                            shapes=[shape_group("tile", item, tile["rgb"])]))
    # The two late sparks beside the logo: up between 53 and 63, shrunk to
    # nothing and removed at 77.
    half = LOGO_SPAN / 2
    sparks = [("violet spark", VIOLET, (LOGO_CENTRE[0] + half + 70, LOGO_CENTRE[1] - half - 40), 53),
              ("yellow spark", SPARK_YELLOW, (LOGO_CENTRE[0] - half - 70, LOGO_CENTRE[1] + half + 40), 56)]
    for offset, (name, rgb, centre, first) in enumerate(sparks):
        item = {"ty": "rc", "p": static([0, 0]), "s": static([44, 44]), "r": static(12)}
        ks = transform(position=centre,
                       scale=scale_keys([(first, 0), (first + 7, 120), (63, 100), (SETTLED_FRAME, 0)]),
                       rotation=animated([(first, 0), (SETTLED_FRAME, 135)]))
        layers.append(layer(len(layers) + 1, name, 4, ks, ip=first, op=SETTLED_FRAME,
                            shapes=[shape_group(name, item, rgb)]))
    return layers


def text_layer(index, name, text, size, style, rgb, baseline):
    document = {"s": size, "f": FONTS[style][0], "t": text, "j": 2, "tr": 0, "lh": rounded(size * 1.2), "ls": 0,
                "fc": colour(rgb)[:3]}
    ks = transform(position=(WIDTH / 2, baseline))
    return layer(index, name, 5, ks, t={"d": {"k": [{"s": document, "t": 0}]}, "p": {},
                                         "m": {"g": 1, "a": static([0, 0])}, "a": []})


def text_comp():
    return [
        text_layer(1, "name", NAME, NAME_SIZE, "Bold", NAME_COLOUR, NAME_BASELINE),
        text_layer(2, "slogan", SLOGAN, SLOGAN_SIZE, "Regular", SLOGAN_COLOUR, SLOGAN_BASELINE),
    ]


def build(logo_path, font_dir=FONT_DIR):
    tiles = logo_geometry(logo_path)
    chars = (glyph_chars(NAME, "Bold", os.path.join(font_dir, FONTS["Bold"][1]))
             + glyph_chars(SLOGAN, "Regular", os.path.join(font_dir, FONTS["Regular"][1])))
    fonts = {"list": [{"fName": FONTS[style][0], "fFamily": FAMILY, "fStyle": style, "ascent": 88}
                      for style in ("Bold", "Regular")]}
    logo_centre = list(LOGO_CENTRE)
    logo_layers = [
        precomp_layer(1, "dots", "comp_dots", transform()),
        precomp_layer(2, "pieces", "comp_pieces", transform()),
    ]
    assets = [
        {"id": "comp_dots", "nm": "dots", "layers": dots_comp(tiles)},
        {"id": "comp_pieces", "nm": "pieces", "layers": pieces_comp(tiles)},
        {"id": "comp_logo", "nm": "logo", "layers": logo_layers},
        {"id": "comp_text", "nm": "text", "layers": text_comp()},
    ]
    top = [
        precomp_layer(1, "text group", "comp_text",
                      transform(opacity=animated([(10, 0), (20, 100)]))),
        precomp_layer(2, "logo group", "comp_logo",
                      transform(position=logo_centre, anchor=logo_centre,
                                scale=scale_keys([(65, 100), (71, 110), (SETTLED_FRAME, 100)]))),
    ]
    return {"v": "5.12.2", "fr": FRAME_RATE, "ip": 0, "op": LAST_FRAME, "w": WIDTH, "h": HEIGHT,
            "nm": "splash", "ddd": 0, "assets": assets, "fonts": fonts, "chars": chars, "layers": top,
            "markers": []}


def write(data, path):
    with open(path, "w", encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False, separators=(",", ":"))


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--logo", required=True, help="the store's SVG logo")
    parser.add_argument("--output", required=True, help="where to write the animation data")
    parser.add_argument("--font-dir", default=FONT_DIR, help="folder of the Noto Sans CJK collections")
    args = parser.parse_args(argv)
    try:
        data = build(args.logo, args.font_dir)
    except (OSError, ValueError) as error:
        print(f"splash_animation: {error}", file=sys.stderr)
        return 1
    write(data, args.output)
    return 0


if __name__ == "__main__":
    sys.exit(main())
