#!/usr/bin/env python3
"""No failure vanishes without a word: an empty `catch (...) {}` is refused.
A handler does something (logs the error, returns a fallback, rethrows as
another error), catches only the exception type it means to let go, or says
in a comment why any failure there changes nothing; a step whose failure
changes nothing can also go through `awaitLogged`
(app/utils/async/await_logged.h) or `runDetached`.

Usage: empty_catch_all.py [PATH ...]   (default: the program's source folders)
"""
import os
import re
import sys

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDERS = ("app", "engine", "runner", "keelson_plugin", "tools")
SOURCES = (".cpp", ".h")
CATCH_ALL = re.compile(r"\bcatch\s*\(\s*\.\.\.\s*\)\s*\{")


def empty_handlers(text):
    """Yields the line of each catch-all whose block is empty."""
    for match in CATCH_ALL.finditer(text):
        depth, i = 1, match.end()
        while i < len(text) and depth:
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
            i += 1
        if not text[match.end():i - 1].strip():
            yield text.count("\n", 0, match.start()) + 1


def files_under(paths):
    for path in paths:
        if os.path.isfile(path):
            yield path
            continue
        for folder, _dirs, files in os.walk(path):
            for name in sorted(files):
                if name.endswith(SOURCES):
                    yield os.path.join(folder, name)


def main():
    paths = sys.argv[1:] or [os.path.join(ROOT, f) for f in FOLDERS]
    found = 0
    for path in files_under(paths):
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for line in empty_handlers(text):
            print("%s:%d: an empty catch (...) lets a failure vanish; handle, log or narrow it"
                  % (os.path.relpath(path, ROOT), line))
            found += 1
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
