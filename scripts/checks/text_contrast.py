#!/usr/bin/env python3
"""Text contrast check: every pair of the theme's colours that puts text on a
fill reads at 4.5:1 or better (WCAG 2 AA for body text), in every variant.

The colours come from app/theme/theme_colors.h, where each token is written
`inline constexpr QRgb kName = 0xAARRGGBB;`. PAIRS below lists the pairs the
screens draw, by token name, with `{V}` standing for each variant that has the
token (Oled, Dark, Light). A translucent text colour is laid over its fill, a
translucent fill over the variant's page background, as the screen draws
them. A pair naming a token the header lacks fails too, so the list cannot
drift from the header.

The file and folder dialogs Qt draws itself take their palette from the
theme (app/widgets/qml_file_picker.cpp, `p.<role> = FocusTheme.<colour>`):
each text role read there is checked on the fill it is drawn over (a chosen
row blends a share of the highlight into its fill). Whether every text of
the dialogs takes that palette is seen on screen: the walks
settings_export_import and settings_download_folder(_light) measure each.

Before the theme, the check proves itself on a probe pair: #777777 on white
(4.48:1) must fail and #767676 on white (4.54:1) must pass.

Usage: text_contrast.py [HEADER]   (default: app/theme/theme_colors.h)
"""
import os
import re
import sys

MINIMUM = 4.5
HEADER = "app/theme/theme_colors.h"
VARIANTS = ("Oled", "Dark", "Light")
# (text, fill, what it is): the text drawn over the fill.
PAIRS = [
    ("k{V}Text", "k{V}Background", "text on the page"),
    ("k{V}TextMuted", "k{V}Background", "muted text on the page"),
    ("k{V}Text", "k{V}Surface", "text on a surface (cards, sheets, dialogs)"),
    ("k{V}TextMuted", "k{V}Surface", "muted text on a surface"),
    ("k{V}Destructive", "k{V}Background", "a destructive entry on the page"),
    ("k{V}Destructive", "k{V}Surface", "a destructive entry on a surface (menus)"),
    ("k{V}OnDestructive", "k{V}Destructive", "a destructive button's label"),
    ("k{V}Background", "k{V}SnackBarFill", "a snack bar's message"),
    ("kOnStatusFill", "kSuccessFill", "a success snack bar's message"),
    ("kOnStatusFill", "kErrorFill", "an error snack bar's message"),
]
# The dialogs' palette: where it is set, and (text role, fill role, share of
# a second fill role blended in, what it is), as Qt's Basic style draws them.
DIALOG_SOURCE = "app/widgets/qml_file_picker.cpp"
DIALOG_PAIRS = [
    ("text", ("light", None, 0), "a file's or folder's name on its row"),
    ("highlightedText", ("light", "highlight", 0.15), "the chosen file's or folder's name on its row"),
    ("highlightedText", ("light", "highlight", 0.15), "the filter list's highlighted entry"),
    ("windowText", ("light", None, 0), "a file dialog's title"),
    ("windowText", ("light", None, 0), "a file dialog's \"File name\" and \"Filter\" labels"),
    ("buttonText", ("button", None, 0), "the filter list's chosen filter"),
    ("text", ("window", None, 0), "an entry of the filter list opened"),
    ("buttonText", ("button", None, 0), "a file dialog's button"),
    ("brightText", ("dark", None, 0), "a file dialog's default button"),
    ("text", ("base", None, 0), "a file dialog's path field"),
    ("placeholderText", ("base", None, 0), "a file dialog's empty field"),
]
# The theme's colours as QML reads them (FocusTheme) and their tokens.
THEME_COLOURS = {"text": "k{V}Text", "textMuted": "k{V}TextMuted", "background": "k{V}Background",
                 "surface": "k{V}Surface"}
DIALOG_ROLE = re.compile(r"\bp\.(\w+)\s*=\s*FocusTheme\.(\w+)")
# The variants whose light or dark tokens stand for them.
SHARED = {"Oled": ("Oled", "Dark"), "Dark": ("Dark",), "Light": ("Light",)}

TOKEN = re.compile(r"inline\s+constexpr\s+QRgb\s+(k\w+)\s*=\s*0x([0-9A-Fa-f]{8})\s*;")


def channel(value):
    c = value / 255
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    r, g, b = rgb
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b)


def over(argb, under_rgb):
    """`argb` laid over the opaque `under_rgb`."""
    alpha = (argb >> 24) / 255
    top = ((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF)
    return tuple(round(t * alpha + u * (1 - alpha)) for t, u in zip(top, under_rgb))


def contrast(text_argb, fill_argb, page_argb=0xFFFFFFFF):
    page = over(page_argb, (255, 255, 255))
    fill = over(fill_argb, page)
    text = over(text_argb, fill)
    a, b = sorted((luminance(text), luminance(fill)), reverse=True)
    return (a + 0.05) / (b + 0.05)


def self_test():
    failing = contrast(0xFF777777, 0xFFFFFFFF)
    passing = contrast(0xFF767676, 0xFFFFFFFF)
    if not (failing < MINIMUM <= passing):
        print(f"text_contrast: the probe pair reads {failing:.2f}:1 and {passing:.2f}:1; the check cannot tell "
              "4.5:1 apart", file=sys.stderr)
        return False
    return True


def resolve(name, variant, tokens):
    """The token `name` for `variant` ({V} filled), trying the variants it shares."""
    if "{V}" not in name:
        return name, tokens.get(name)
    for stand_in in SHARED[variant]:
        key = name.replace("{V}", stand_in)
        if key in tokens:
            return key, tokens[key]
    return name.replace("{V}", variant), None


def blend(a_argb, b_argb, share, page_argb):
    """`share` of `b` blended into `a` (Qt's Color.blend), both laid on the page."""
    page = over(page_argb, (255, 255, 255))
    a, b = over(a_argb, page), over(b_argb, page)
    return 0xFF000000 | int.from_bytes(bytes(round(x * (1 - share) + y * share) for x, y in zip(a, b)), "big")


def check_dialogs(path, tokens, failures):
    """The dialogs' pairs, from the palette their source sets, in every variant."""
    with open(path, encoding="utf-8") as f:
        roles = dict(DIALOG_ROLE.findall(f.read()))
    for text_role, (fill_role, blended_role, share), what in DIALOG_PAIRS:
        needed = [r for r in (text_role, fill_role, blended_role) if r]
        missing = [r for r in needed if roles.get(r) not in THEME_COLOURS]
        if missing:
            failures.append(f"{what}: {DIALOG_SOURCE} sets no theme colour for its {' and '.join(missing)}")
            continue
        for variant in VARIANTS:
            colour = {r: resolve(THEME_COLOURS[roles[r]], variant, tokens) for r in needed}
            unknown = [key for key, value in colour.values() if value is None]
            if unknown:
                failures.append(f"{what}: {unknown[0]} is not in {HEADER}")
                continue
            page = resolve("k{V}Background", variant, tokens)[1]
            fill = colour[fill_role][1]
            if blended_role:
                fill = blend(fill, colour[blended_role][1], share, page)
            ratio = contrast(colour[text_role][1], fill, page)
            if ratio < MINIMUM:
                failures.append(f"{what} ({variant}): {roles[text_role]} on {roles[fill_role]}"
                                f"{f' with {share:.0%} of {roles[blended_role]}' if blended_role else ''} reads "
                                f"{ratio:.2f}:1, under {MINIMUM}:1")


def main(argv):
    if not self_test():
        return 1
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), os.pardir, os.pardir)
    path = argv[1] if len(argv) > 1 else os.path.join(root, HEADER)
    with open(path, encoding="utf-8") as f:
        tokens = {name: int(value, 16) for name, value in TOKEN.findall(f.read())}
    failures = []
    checked = set()
    check_dialogs(os.path.join(root, DIALOG_SOURCE), tokens, failures)
    for text_name, fill_name, what in PAIRS:
        for variant in VARIANTS if "{V}" in text_name + fill_name else (None,):
            text_key, text = resolve(text_name, variant or "Dark", tokens)
            fill_key, fill = resolve(fill_name, variant or "Dark", tokens)
            page_key, page = resolve("k{V}Background", variant or "Dark", tokens)
            if text is None or fill is None:
                failures.append(f"{what}: {text_key if text is None else fill_key} is not in {HEADER}")
                continue
            if (text_key, fill_key) in checked:
                continue
            checked.add((text_key, fill_key))
            ratio = contrast(text, fill, page if page is not None else 0xFFFFFFFF)
            if ratio < MINIMUM:
                failures.append(f"{what}{f' ({variant})' if variant else ''}: {text_key} on {fill_key} reads "
                                f"{ratio:.2f}:1, under {MINIMUM}:1")
    for failure in failures:
        print(f"text_contrast: {failure}", file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
