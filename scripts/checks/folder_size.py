#!/usr/bin/env python3
"""Feature folders stay small: no folder of app/ holds more than LIMIT loose
source files (.cpp, .h, .qml lying directly in it). A folder that grows past
it splits by feature into subfolders (see the folder's README.md).

Usage: folder_size.py [ROOT]   (default: app/ of the checkout)
"""
import os
import sys

LIMIT = 60
SOURCES = (".cpp", ".h", ".qml")


def main():
    root = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "app")
    root = os.path.normpath(root)
    failed = False
    for folder, _dirs, files in sorted(os.walk(root)):
        loose = [f for f in files if f.endswith(SOURCES)]
        if len(loose) > LIMIT:
            print("%s: %d loose source files, more than %d; split it into feature folders"
                  % (os.path.relpath(folder, os.path.dirname(root)), len(loose), LIMIT))
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
