#!/usr/bin/env python3
"""Lists the log categories the sources define: one line per category, its
name and the file that defines it (`Q_LOGGING_CATEGORY(lcName, "zorvan....")`),
sorted by name. Definitions inside comments are skipped.

Usage: list_log_categories.py [FOLDER...]  (default: app/ of this checkout)
"""
import os
import re
import sys

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
DEFINITION = re.compile(r'\bQ_LOGGING_CATEGORY\s*\(\s*(\w+)\s*,\s*"([^"]+)"')
SOURCES = ('.cpp', '.h')


def definitions(path):
    with open(path, encoding='utf-8', errors='replace') as source:
        for line in source:
            code = line.split('//', 1)[0]
            for match in DEFINITION.finditer(code):
                yield match.group(2), match.group(1)


def main(folders):
    found = []
    for folder in folders:
        for directory, subfolders, files in os.walk(folder):
            subfolders.sort()
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                path = os.path.join(directory, name)
                for category, function in definitions(path):
                    found.append((category, os.path.relpath(path, ROOT), function))
    if not found:
        print('no log category found under ' + ', '.join(folders), file=sys.stderr)
        return 1
    width = max(len(category) for category, _, _ in found)
    for category, path, function in sorted(found):
        print(f'{category:<{width}}  {path}  ({function})')
    return 0


if __name__ == '__main__':
    folders = sys.argv[1:] or [os.path.join(ROOT, 'app')]
    missing = [folder for folder in folders if not os.path.isdir(folder)]
    if missing:
        print('no such folder: ' + ', '.join(missing), file=sys.stderr)
        sys.exit(2)
    sys.exit(main(folders))
