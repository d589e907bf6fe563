#!/usr/bin/env python3
"""QML check: qmllint (Qt's own, /usr/lib/qt6/bin/qmllint) over every QML file
of the module under app/, against the module the test build makes: its qmldir
and the qmltypes of its C++ types (the command Qt's own `app_module_qmllint`
target runs, one file at a time), and a key of an enum named with its type
(`Rows.Kind.cast`) that the enum does not have, which qmllint lets pass. The
warnings of each file must be those qmllint_baseline.txt records for it
("<file>: <warning>", one line per warning, without its line and column, so
an edit elsewhere in the file moves none): a new text fails, and so does a
recorded one that went away (the list is written again with --update), so a
mended warning makes no room for another. A misspelled C++ property, a wrong
enum or a type that does not exist is a new warning, inside a delegate too
(each file is read as if its components were bound, see lint()).

Before the run the check judges its own probes (an enum key typo is caught,
a moved line is no new warning) and fails when it misjudges one.

The check configures the test build when needed and makes the module's type
description (moc and the type registration, nothing compiled).

    qmllint.py            fail when a file has other warnings than recorded
    qmllint.py --update   record the warnings as they are now
    qmllint.py FILE...    print the warnings of those files
"""
import collections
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


def module_enums(types_file):
    """{type: {enum: set of keys}} of the module's C++ types, from its qmltypes."""
    enums = {}
    with open(types_file, encoding="utf-8") as f:
        text = f.read()
    for component in re.split(r"\n\s*Component\s*\{", text)[1:]:
        exports = re.search(r"exports:\s*\[([^\]]*)\]", component)
        found = {m.group(1): set(re.findall(r'"(\w+)"', m.group(2)))
                 for m in re.finditer(r'Enum\s*\{[^{}]*?name:\s*"(\w+)"[^{}]*?values:\s*\[([^\]]*)\]', component)}
        if not exports or not found:
            continue
        for name in re.findall(r'"[\w.]+/(\w+) [\d.]+"', exports.group(1)):
            enums.setdefault(name, {}).update(found)
    return enums


def blank_qml(text):
    """`text` with its comments and string literals blanked (lines kept)."""
    return re.sub(r'//[^\n]*|/\*.*?\*/|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'|`(?:\\.|[^`\\])*`',
                  lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)


def qml_enums(path, text):
    """{type: {enum: keys}} of the enums a QML file declares (`enum Kind { a, b = 2 }`)."""
    found = {m.group(1): set(re.findall(r"(\w+)\s*(?:=\s*-?\w+\s*)?(?:,|$)", m.group(2).strip()))
             for m in re.finditer(r"\benum\s+(\w+)\s*\{([^{}]*)\}", blank_qml(text))}
    return {os.path.splitext(os.path.basename(path))[0]: found} if found else {}


ENUM_KEY = re.compile(r"(?<![\w.])([A-Z]\w*)\.([A-Z]\w*)\.(\w+)\b")


def enum_key_warnings(path, text, enums):
    """A warning in qmllint's form for each `Type.Enum.key` of `text` whose
    enum, known in `enums`, has no such key."""
    warnings = []
    blank = blank_qml(text)
    for m in ENUM_KEY.finditer(blank):
        keys = enums.get(m.group(1), {}).get(m.group(2))
        if keys is not None and m.group(3) not in keys:
            line = blank.count("\n", 0, m.start()) + 1
            column = m.start() - blank.rfind("\n", 0, m.start())
            warnings.append(f"Warning: {path}:{line}:{column}: Enum key \"{m.group(3)}\" is not a value of "
                            f"{m.group(1)}.{m.group(2)}")
    return warnings


def normalised(path, warning):
    """A warning without its place in the file: "<file>: <text>"."""
    text = warning[len("Warning: " + path + ":"):]
    text = re.sub(r"^\d+:\d+:\s*", "", text)
    return f"{path}: " + re.sub(r"\b\d+:\d+\b", "", text).strip()


PROBE = """import QtQuick

Item {
    enum Mode { shown, hidden }
    // ProbeRows.Kind.castTYPO in a comment is no code
    property int kind: ProbeRows.Kind.castTYPO
    property int fine: ProbeRows.Kind.cast
    property int mode: Probe.Mode.hiddenTYPO
    property string label: "Probe.Mode.nothing"
}
"""


def self_test():
    """The check's misjudgements of its probes; empty when it judges them right."""
    wrong = []
    enums = {"ProbeRows": {"Kind": {"header", "cast"}}}
    enums.update(qml_enums("Probe.qml", PROBE))
    caught = enum_key_warnings("Probe.qml", PROBE, enums)
    expected = ['Warning: Probe.qml:6:24: Enum key "castTYPO" is not a value of ProbeRows.Kind',
                'Warning: Probe.qml:8:24: Enum key "hiddenTYPO" is not a value of Probe.Mode']
    if caught != expected:
        wrong.append(f"the enum keys of the probe gave {caught}, expected {expected}")
    before = normalised("a.qml", 'Warning: a.qml:12:5: Property "x" not found on type "Item"')
    after = normalised("a.qml", 'Warning: a.qml:40:9: Property "x" not found on type "Item"')
    if before != after or before != 'a.qml: Property "x" not found on type "Item"':
        wrong.append(f"a moved warning reads {before!r} then {after!r}, expected one text without its place")
    return wrong


BOUND = "pragma ComponentBehavior: Bound\n"


def lint(binary, arguments, root, path, enums):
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
    keys = enum_key_warnings(path, text, enums)
    if keys:
        own += keys
        output += "".join(line + "\n" for line in keys)
    return path, own, output


def read_baseline():
    """The recorded warning texts, counted."""
    recorded = collections.Counter()
    with open(BASELINE, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.strip() and not line.startswith("#"):
                recorded[line] += 1
    return recorded


def main():
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True, check=True)
    os.chdir(top.stdout.strip())
    wrong = self_test()
    for line in wrong:
        print(f"qmllint.py misjudges its probe: {line}")
    if wrong:
        return 1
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
        enums = module_enums(os.path.join(BUILD, MODULE_TYPES))
        for path in files:
            with open(path, encoding="utf-8") as f:
                enums.update(qml_enums(path, f.read()))
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
            results = list(pool.map(lambda f: lint(binary, arguments, root, f, enums), shown or files))
    if shown:
        for _, _, output in results:
            sys.stdout.write(output)
        return 0
    found = collections.Counter(normalised(path, line) for path, own, _ in results for line in own)
    if update:
        with open(BASELINE, "w", encoding="utf-8") as f:
            f.write("# qmllint warnings of each QML file as recorded, without their places "
                    "(scripts/checks/qmllint.py --update).\n")
            for text in sorted(found.elements()):
                f.write(text + "\n")
        print(f"qmllint: {sum(found.values())} warnings in {len({t.split(': ', 1)[0] for t in found})} files "
              "recorded")
        return 0
    recorded = read_baseline()
    failed = False
    for path, own, _ in results:
        new = [line for line in own if found[normalised(path, line)] > recorded[normalised(path, line)]]
        if new:
            failed = True
            print(f"{path}: qmllint warnings not recorded:")
            for line in new:
                print("  " + line)
    # A warning that went away is taken off the list, so a new one cannot
    # hide in the room the old one left.
    for text in sorted(recorded):
        if found[text] < recorded[text]:
            failed = True
            print(f"{text}: recorded {recorded[text]} times, found {found[text]}; "
                  "record the warnings with scripts/checks/qmllint.py --update")
    if failed:
        print("qmllint: a QML file has other warnings than recorded (scripts/checks/qmllint.py FILE shows them)",
              file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
