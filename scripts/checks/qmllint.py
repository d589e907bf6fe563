#!/usr/bin/env python3
"""QML check: qmllint (Qt's own, /usr/lib/qt6/bin/qmllint) over every QML file
of the module under app/, against the module the test build makes: its qmldir
and the qmltypes of its C++ types (the command Qt's own `app_module_qmllint`
target runs, one file at a time). No file may have more warnings than
qmllint_baseline.txt records for it ("<count> <file>", one line per file with
warnings), nor fewer (the count is lowered with --update): a misspelled C++
property, a wrong enum or a type that does not exist is a new warning, inside
a delegate too (each file is read as if its components were bound, see lint()).

The check configures the test build when needed and makes the module's type
description (moc and the type registration, nothing compiled).

    qmllint.py            fail when a file has more warnings than recorded
    qmllint.py --update   record the counts as they are now
    qmllint.py FILE...    print the warnings of those files
"""
import concurrent.futures
import os
import re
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


BUILD = "build/test"
MODULE_TYPES = "app/Zorvan/app_module.qmltypes"
QT_QML = ("/usr/lib/x86_64-linux-gnu/qt6/qml", "/usr/lib/qt6/qml")


def module_arguments(root):
    """qmllint's import paths and resource files for the built module, after
    making the module's type description; None when the build cannot make it.
    The module's qmldir is copied into `root` with a dependency on Qt Quick,
    whose types the C++ ones derive from: only the lint sees it, the program's
    module stays as built (naming the dependency there would let qmlcachegen
    compile many more bindings ahead of time, which changes how they run)."""
    if not os.path.exists(os.path.join(BUILD, "build.ninja")):
        subprocess.run(["cmake", "--preset", "test"], stdout=subprocess.DEVNULL, check=False)
    made = subprocess.run(["ninja", "-C", BUILD, MODULE_TYPES], capture_output=True, text=True)
    if made.returncode != 0:
        sys.stdout.write(made.stdout[-4000:] + made.stderr[-4000:])
        return None
    built = os.path.join(BUILD, "app", "Zorvan")
    module = os.path.join(root, "Zorvan")
    os.makedirs(module)
    with open(os.path.join(built, "qmldir"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    lines.insert(1, "depends QtQuick")
    with open(os.path.join(module, "qmldir"), "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    for name in os.listdir(built):
        if name != "qmldir":
            os.symlink(os.path.abspath(os.path.join(built, name)), os.path.join(module, name))
    arguments = ["--bare", "-I", root]
    for folder in QT_QML:
        if os.path.isdir(folder):
            arguments += ["-I", folder]
    rcc = os.path.join(BUILD, "app", ".rcc")
    for name in sorted(os.listdir(rcc)):
        if name.endswith(".qrc"):
            arguments += ["--resource", os.path.join(rcc, name)]
    return arguments


BOUND = "pragma ComponentBehavior: Bound\n"


def lint(binary, arguments, root, path):
    """qmllint's warnings of `path`, read as if its components were bound to
    their file (a copy with `pragma ComponentBehavior: Bound` before its first
    line), so that the ids and properties a delegate reads are checked too. The
    program itself keeps its components unbound: it hands them to loaders in
    other files, which Qt refuses for a bound one."""
    copy = os.path.join(root, "bound", path)
    os.makedirs(os.path.dirname(copy), exist_ok=True)
    with open(path, encoding="utf-8") as f:
        text = f.read()
    added = 0 if "pragma ComponentBehavior" in text else 1
    with open(copy, "w", encoding="utf-8") as f:
        f.write(BOUND * added + text)
    run = subprocess.run([binary, *arguments, copy], capture_output=True, text=True)
    output = re.sub(re.escape(copy) + r":(\d+):",
                    lambda m: f"{path}:{int(m.group(1)) - added}:", run.stdout + run.stderr)
    output = output.replace(copy, path)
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
        arguments = module_arguments(root)
        if arguments is None:
            print("qmllint: the test build cannot make the module's types", file=sys.stderr)
            return 1
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda f: lint(binary, arguments, root, f), shown or files))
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
    # A file that lost warnings records its new count, so a new warning there
    # cannot hide in the room the old ones left.
    fewer = sorted(p for p in recorded if counts.get(p, 0) < recorded[p])
    for path in fewer:
        failed = True
        print(f"{path}: {counts.get(path, 0)} qmllint warnings, {recorded[path]} recorded; "
              "record the new count with scripts/checks/qmllint.py --update")
    if failed:
        print("qmllint: a QML file has other warnings than recorded (scripts/checks/qmllint.py FILE shows them)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
