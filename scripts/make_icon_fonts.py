#!/usr/bin/python3
"""Makes the two static icon fonts from the variable Material Symbols Rounded
font, checks that the font has every glyph the application names, and makes
TrueType files of the application font's WOFF2 files.

  make_icon_fonts.py instance <variable.woff2> <out-dir>
      writes MaterialSymbolsRounded-Filled.ttf (FILL 1) and
      MaterialSymbolsRounded-Outlined.ttf (FILL 0), both at weight 700, optical
      size 24 and grade 0, under the families "MaterialSymbolsRounded" and
      "MaterialSymbolsRoundedOutlined" (Qt 6.4 cannot set a font's axes).
  make_icon_fonts.py check <stamp> <font>... -- <source>...
      fails, naming each, on a code point that a font lacks; the code points
      are the `IconGlyph name{0x....}` values of the C++ sources and
      the `icon: 0x....` bindings of the QML sources.
  make_icon_fonts.py truetype <font.woff2> <font.ttf> <family> <weight>
      writes the font as plain TrueType (what Qt 6.4 loads everywhere), named
      as one weight of <family>: the web font's per-weight files all carry the
      name of the variable font's first instance ("Outfit Thin"), under which
      no family lookup finds them.
"""
import os
import re
import sys

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

INSTANCES = [
    ("MaterialSymbolsRounded-Filled.ttf", "MaterialSymbolsRounded", 1),
    ("MaterialSymbolsRounded-Outlined.ttf", "MaterialSymbolsRoundedOutlined", 0),
]
CPP_CODE_POINT = re.compile(r"\bIconGlyph\s*(?:\w+\s*)?\{\s*0x([0-9a-fA-F]+)\s*\}")
QML_CODE_POINT = re.compile(r"\bicon\s*:\s*0x([0-9a-fA-F]+)\b")


def rename(font, family):
    for record in font["name"].names:
        if record.nameID in (1, 16):
            record.string = family
        elif record.nameID in (4, 6):
            record.string = family if record.nameID == 4 else family.replace(" ", "")
        elif record.nameID in (2, 17):
            record.string = "Regular"


def instance(source, out_dir):
    os.makedirs(out_dir, exist_ok=True)
    for file_name, family, fill in INSTANCES:
        font = TTFont(source)
        font.flavor = None
        static = instancer.instantiateVariableFont(font, {"FILL": fill, "wght": 700, "opsz": 24, "GRAD": 0})
        rename(static, family)
        target = os.path.join(out_dir, file_name)
        static.save(target + ".partial")
        os.replace(target + ".partial", target)


STYLE_NAMES = {100: "Thin", 200: "ExtraLight", 300: "Light", 400: "Regular", 500: "Medium",
               600: "SemiBold", 700: "Bold", 800: "ExtraBold", 900: "Black"}


def name_weight(font, family, weight):
    style = STYLE_NAMES[weight]
    names = {1: family, 16: family, 2: style, 17: style,
             4: family if style == "Regular" else family + " " + style,
             6: family.replace(" ", "") + "-" + style}
    table = font["name"]
    for record in table.names:
        if record.nameID in names:
            record.string = names[record.nameID]
    for name_id in (16, 17):
        if table.getName(name_id, 3, 1, 0x409) is None:
            table.setName(names[name_id], name_id, 3, 1, 0x409)
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    # Bold and Regular bits of fsSelection, as the style name says.
    os2.fsSelection = (os2.fsSelection & ~0b1100001) | (0b100000 if weight == 700 else 0b1000000 if weight == 400 else 0)


def truetype(source, target, family, weight):
    font = TTFont(source)
    font.flavor = None
    name_weight(font, family, weight)
    os.makedirs(os.path.dirname(target), exist_ok=True)
    font.save(target + ".partial")
    os.replace(target + ".partial", target)


def wanted_code_points(sources):
    wanted = {}
    for path in sources:
        with open(path, encoding="utf-8") as f:
            text = f.read()
        pattern = QML_CODE_POINT if path.endswith(".qml") else CPP_CODE_POINT
        for match in pattern.finditer(text):
            line = text.count("\n", 0, match.start()) + 1
            code = int(match.groups()[-1], 16)
            wanted.setdefault(code, []).append(f"{path}:{line}")
    return wanted


def check(stamp, fonts, sources):
    wanted = wanted_code_points(sources)
    failures = []
    for font_path in fonts:
        cmap = TTFont(font_path).getBestCmap()
        for code, places in sorted(wanted.items()):
            if code not in cmap:
                failures.append(f"{places[0]}: U+{code:04X} is not in {os.path.basename(font_path)}")
    if failures:
        sys.stderr.write("The icon font lacks glyphs the application names:\n  " + "\n  ".join(failures) + "\n")
        return 1
    with open(stamp, "w", encoding="utf-8") as f:
        f.write("".join(f"U+{code:04X}\n" for code in sorted(wanted)))
    return 0


def main(argv):
    if len(argv) == 4 and argv[1] == "instance":
        instance(argv[2], argv[3])
        return 0
    if len(argv) == 6 and argv[1] == "truetype":
        truetype(argv[2], argv[3], argv[4], int(argv[5]))
        return 0
    if len(argv) > 3 and argv[1] == "check" and "--" in argv:
        split = argv.index("--")
        return check(argv[2], argv[3:split], argv[split + 1:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
