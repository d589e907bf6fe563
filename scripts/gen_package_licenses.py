#!/usr/bin/python3
"""Writes the licences of what the build links and ships as one JSON file for
the licence registry (app/services/startup/startup_tasks.h).

  gen_package_licenses.py <out.json> <name>=<licence file>...

Each argument names a package (a Debian package, whose licence file is its
/usr/share/doc/<package>/copyright, or a bundled font, whose licence lies
beside it) and its licence text. Packages whose texts are the same byte for
byte share one entry, in the order their first package was given:

  [{"packages": ["libqt6core6", "libqt6gui6"], "text": "..."}, ...]

Fails, naming it, when a licence file is missing or not UTF-8: a build that
links a package must carry its licence.
"""
import json
import os
import sys


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    out_path = argv[1]
    entries = []
    by_text = {}
    for argument in argv[2:]:
        name, sep, path = argument.partition("=")
        if not sep or not name or not path:
            print(f"gen_package_licenses: expected <name>=<file>, got {argument!r}", file=sys.stderr)
            return 2
        try:
            with open(path, "rb") as f:
                text = f.read().decode("utf-8")
        except (OSError, UnicodeDecodeError) as error:
            print(f"gen_package_licenses: the licence of {name} cannot be read from {path}: {error}",
                  file=sys.stderr)
            return 1
        text = text.replace("\r\n", "\n").strip("\n")
        if text in by_text:
            if name not in by_text[text]["packages"]:
                by_text[text]["packages"].append(name)
            continue
        entry = {"packages": [name], "text": text}
        by_text[text] = entry
        entries.append(entry)
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    temp = out_path + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        json.dump(entries, f, ensure_ascii=False, separators=(",", ":"))
    os.replace(temp, out_path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
