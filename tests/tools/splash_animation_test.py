"""Tests of the splash animation generator: the data it writes has the
splash page's measures, carries every character of the two lines as
outlines (each stored once), settles by frame 77, and plays in lottie-web.

Runs with the Python that has fontTools (Debian's python3-fonttools)."""

import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..", "..")
sys.path.insert(0, os.path.join(ROOT, "tools"))
import splash_animation  # noqa: E402

LOGO = os.path.join(ROOT, "ui", "public", "logo.svg")
NAME = "澄澜应用商店"
SLOGAN = "海量正版应用 | 安全可信 | 升级卸载一键搞定"

data = None
size = None


def setUpModule():
    global data, size
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "lottie.json")
        subprocess.run([sys.executable, os.path.join(ROOT, "tools", "splash_animation.py"), "--logo", LOGO,
                        "--output", path], check=True)
        size = os.path.getsize(path)
        with open(path, encoding="utf-8") as f:
            data = json.load(f)


def compositions():
    yield data["layers"]
    for asset in data["assets"]:
        yield asset.get("layers", [])


def all_layers():
    for layers in compositions():
        yield from layers


def key_frames(node):
    """Every animated key frame anywhere under `node`."""
    if isinstance(node, dict):
        if node.get("a") == 1 and isinstance(node.get("k"), list):
            yield from node["k"]
        for value in node.values():
            yield from key_frames(value)
    elif isinstance(node, list):
        for value in node:
            yield from key_frames(value)


def text_documents():
    for layer in all_layers():
        if layer["ty"] == 5:
            yield layer, layer["t"]["d"]["k"][0]["s"]


class Measures(unittest.TestCase):
    def test_size_rate_and_length(self):
        self.assertEqual((data["w"], data["h"]), (2048, 1360))
        self.assertEqual(data["fr"], 30)
        self.assertEqual((data["ip"], data["op"]), (0, 90))
        self.assertLess(size, 120 * 1024)

    def test_two_top_layers_over_four_nested_compositions(self):
        self.assertEqual([layer["nm"] for layer in data["layers"]], ["text group", "logo group"])
        self.assertEqual(len([a for a in data["assets"] if "layers" in a]), 4)
        referenced = {layer["refId"] for layer in all_layers() if layer["ty"] == 0}
        self.assertEqual(referenced, {a["id"] for a in data["assets"]})

    def test_nothing_moves_after_frame_77(self):
        frames = [key["t"] for key in key_frames(data)]
        self.assertTrue(frames)
        self.assertLessEqual(max(frames), 77)

    def test_four_dots_and_four_tiles_in_the_logos_colours(self):
        tiles, _ = splash_animation.read_logo(LOGO)
        logo_colours = [splash_animation.colour(t[5]) for t in tiles]
        comps = {a["id"]: a["layers"] for a in data["assets"]}

        def fill_colours(layers):
            return [item["c"]["k"] for layer in layers for group in layer["shapes"] for item in group["it"]
                    if item["ty"] == "fl"]

        self.assertEqual(fill_colours(comps["comp_dots"]), logo_colours)
        self.assertEqual(fill_colours(comps["comp_pieces"])[:4], logo_colours)
        late = {layer["nm"]: layer["ip"] for layer in comps["comp_pieces"][4:]}
        self.assertEqual(set(late), {"violet spark", "yellow spark"})
        self.assertTrue(all(53 <= first <= 63 for first in late.values()))

    def test_logo_pulses_to_110_percent(self):
        logo = data["layers"][1]
        peak = max(key["s"][0] for key in logo["ks"]["s"]["k"])
        self.assertEqual(peak, 110)
        self.assertEqual(logo["ks"]["s"]["k"][-1]["s"][0], 100)

    def test_name_and_slogan_centred_in_their_weights_and_sizes(self):
        documents = {doc["t"]: (doc["s"], doc["f"], doc["j"], layer["ks"]["p"]["k"][0])
                     for layer, doc in text_documents()}
        self.assertEqual(documents, {
            NAME: (64, "NotoSansCJKsc-Bold", 2, 1024),
            SLOGAN: (36, "NotoSansCJKsc-Regular", 2, 1024),
        })
        fonts = {f["fName"]: f["fStyle"] for f in data["fonts"]["list"]}
        self.assertEqual(fonts, {"NotoSansCJKsc-Bold": "Bold", "NotoSansCJKsc-Regular": "Regular"})
        fade = data["layers"][0]["ks"]["o"]["k"]
        self.assertEqual([(key["t"], key["s"][0]) for key in fade], [(10, 0), (20, 100)])


class Glyphs(unittest.TestCase):
    def chars(self):
        return {(c["ch"], c["style"]): c for c in data["chars"]}

    def test_every_character_is_an_outline_stored_once(self):
        needed = {(ch, "Bold") for ch in NAME} | {(ch, "Regular") for ch in SLOGAN}
        self.assertEqual(len(data["chars"]), len(needed), "a repeated character is stored twice")
        self.assertEqual(set(self.chars()), needed)
        self.assertEqual(len(needed), 26)
        for (ch, style), char in self.chars().items():
            with self.subTest(ch=ch, style=style):
                self.assertEqual(char["fFamily"], "Noto Sans CJK SC")
                self.assertGreater(char["w"], 0)
                if ch == " ":
                    continue
                paths = char["data"]["shapes"][0]["it"]
                self.assertTrue(paths)
                for path in paths:
                    shape = path["ks"]["k"]
                    self.assertTrue(shape["c"])
                    self.assertEqual(len(shape["v"]), len(shape["i"]))
                    self.assertEqual(len(shape["v"]), len(shape["o"]))
                    # Glyph units: size 100, baseline at 0, y down.
                    for x, y in shape["v"]:
                        self.assertTrue(-5 <= x <= 105 and -95 <= y <= 30, (x, y))

    def test_bold_and_regular_outlines_differ(self):
        bold = self.chars()[("应", "Bold")]["data"]
        regular = self.chars()[("应", "Regular")]["data"]
        self.assertNotEqual(bold, regular)

    def test_a_missing_glyph_or_logo_tile_is_an_error(self):
        with self.assertRaisesRegex(ValueError, "no glyph"):
            splash_animation.glyph_chars("\U000f0000", "Bold", os.path.join(splash_animation.FONT_DIR,
                                                                         "NotoSansCJK-Bold.ttc"))
        with tempfile.NamedTemporaryFile("w", suffix=".svg") as logo:
            logo.write('<svg xmlns="http://www.w3.org/2000/svg"><rect x="0" y="0" width="1" height="1"/></svg>')
            logo.flush()
            with self.assertRaisesRegex(ValueError, "four tiles"):
                splash_animation.read_logo(logo.name)


class Player(unittest.TestCase):
    def test_lottie_web_plays_it_on_the_canvas(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "lottie.json")
            splash_animation.write(data, path)
            out = subprocess.run(["node", os.path.join(HERE, "splash_animation_loads.cjs"),
                                  os.path.join(ROOT, "ui"), path], capture_output=True, text=True, timeout=60)
        self.assertEqual(out.returncode, 0, out.stderr)
        report = json.loads(out.stdout.strip().splitlines()[-1])
        self.assertTrue(report["loaded"])
        self.assertEqual(report["errors"], [])
        self.assertEqual((report["totalFrames"], report["frameRate"]), (90, 30))
        frames = report["frames"]
        self.assertEqual(frames["0-0"]["fills"], 0)  # frame 0: a blank card
        # The final picture: the four tiles (dots and sparks are gone) and
        # the 30 characters of the two lines, drawn from their outlines.
        self.assertEqual(frames["45-90"]["fills"], 4 + len(NAME) + len(SLOGAN))
        self.assertGreater(frames["45-90"]["curves"], 500)
        self.assertEqual(frames["77-89"]["fills"], 0, "something still changes after frame 77")


if __name__ == "__main__":
    unittest.main(verbosity=2)
