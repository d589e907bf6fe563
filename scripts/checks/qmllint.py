#!/usr/bin/env python3
"""QML check: qmllint (Qt's own, /usr/lib/qt6/bin/qmllint) over every QML file
of the module under app/, with no warning more than qmllint_baseline.txt
records for its file ("<count> <file>", one line per file with warnings).

The lint reads the sources alone, so it answers the same with or without a
build: the module "Zorvan" is made for it in a temporary folder from the QML
files of app/ (a qmldir naming each file as the build's does). Types made in
C++ are not known to it, so their uses are warned about as they stand today;
a file may lose warnings but not gain them.

    qmllint.py            fail when a file has more warnings than recorded
    qmllint.py --update   record the counts as they are now
    qmllint.py FILE...    print the warnings of those files
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

BASELINE = "scripts/checks/qmllint_baseline.txt"
QMLLINT_CANDIDATES = ("/usr/lib/qt6/bin/qmllint", "/usr/lib/x86_64-linux-gnu/qt6/bin/qmllint")


def find_qmllint():
    for path in QMLLINT_CANDIDATES:
        if os.access(path, os.X_OK):
            return path
    return shutil.which("qmllint6") or shutil.which("qmllint")


def module_folder(files, root):
    """A folder holding the module Zorvan made of `files`, for qmllint's -I."""
    module = os.path.join(root, "Zorvan")
    os.makedirs(module)
    lines = ["module Zorvan"]
    for path in files:
        relative = os.path.relpath(path, "app")
        target = os.path.join(module, relative)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        os.symlink(os.path.abspath(path), target)
        name = os.path.splitext(os.path.basename(path))[0]
        with open(path, encoding="utf-8") as f:
            singleton = any(line.strip() == "pragma Singleton" for line in f)
        lines.append(("singleton " if singleton else "") + f"{name} 1.0 {relative}")
    with open(os.path.join(module, "qmldir"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    return root


def lint(binary, imports, path):
    run = subprocess.run([binary, "-I", imports, path], capture_output=True, text=True)
    output = run.stdout + run.stderr
    own = [line for line in output.splitlines() if line.startswith("Warning: " + path + ":")]
    return path, own, output


def main():
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True, check=True)
    os.chdir(top.stdout.strip())
    binary = find_qmllint()
    if not binary:
        print("qmllint: qmllint is not installed (qt6-declarative-dev-tools; bash scripts/install-deps.sh)",
              file=sys.stderr)
        return 1
    args = sys.argv[1:]
    update = args == ["--update"]
    listed = subprocess.run(["git", "ls-files", "-z", "app"], capture_output=True, text=True, check=True).stdout
    files = sorted(f for f in listed.split("\0") if f.endswith(".qml") and os.path.isfile(f))
    shown = [] if update else args
    with tempfile.TemporaryDirectory(prefix="qmllint-") as root:
        imports = module_folder(files, root)
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda f: lint(binary, imports, f), shown or files))
    if shown:
        for _, _, output in results:
            sys.stdout.write(output)
        return 0
    counts = {path: len(own) for path, own, _ in results if own}
    if update:
        with open(BASELINE, "w", encoding="utf-8") as f:
            f.write("# qmllint warnings per QML file as recorded (scripts/checks/qmllint.py --update).\n")
            for path in sorted(counts):
                f.write(f"{counts[path]} {path}\n")
        print(f"qmllint: {sum(counts.values())} warnings in {len(counts)} files recorded")
        return 0
    recorded = {}
    with open(BASELINE, encoding="utf-8") as f:
        for line in f:
            if line.strip() and not line.startswith("#"):
                count, path = line.split(maxsplit=1)
                recorded[path.strip()] = int(count)
    failed = False
    for path, own, _ in results:
        allowed = recorded.get(path, 0)
        if len(own) > allowed:
            failed = True
            print(f"{path}: {len(own)} qmllint warnings, {allowed} recorded; the warnings of the file:")
            for line in own:
                print("  " + line)
    fewer = [p for p in recorded if counts.get(p, 0) < recorded[p]]
    if fewer:
        print(f"qmllint: {len(fewer)} file(s) now have fewer warnings than recorded; "
              "record them with scripts/checks/qmllint.py --update")
    if failed:
        print("qmllint: a QML file has more warnings than recorded (scripts/checks/qmllint.py FILE shows them)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
