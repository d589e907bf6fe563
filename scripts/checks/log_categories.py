#!/usr/bin/env python3
"""A logging category is defined once: two definitions of one name would
split its messages between two switches (QT_LOGGING_RULES and the Logs
screen's level pick one of them). Code that logs under a category defined
elsewhere includes the header that declares it.

Usage: log_categories.py
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDERS = ("app", "engine", "runner", "keelson_plugin", "tools")
DEFINITION = re.compile(r'^\s*Q_LOGGING_CATEGORY\(\s*(\w+)\s*,\s*"([^"]+)"', re.M)


def main():
    seen = {}
    failed = False
    for top in FOLDERS:
        for folder, _dirs, files in sorted(os.walk(os.path.join(ROOT, top))):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h")):
                    continue
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8", errors="replace") as source:
                    text = source.read()
                for match in DEFINITION.finditer(text):
                    where = "%s:%d" % (os.path.relpath(path, ROOT), text.count("\n", 0, match.start()) + 1)
                    category = match.group(2)
                    if category in seen:
                        print("%s: category \"%s\" is already defined at %s" % (where, category, seen[category]))
                        failed = True
                    else:
                        seen[category] = where
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
