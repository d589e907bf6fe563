#!/usr/bin/env python3
"""A view re-reads only what changed: no header puts more than half of its
changing properties (every Q_PROPERTY that is not CONSTANT) on one NOTIFY
signal. A property gets a signal of its own, or shares one with the few
others of its section that always change together.

Headers over the line today are listed in notify_sections_baseline.txt with
the size of their largest signal; a header may only go down. A header that
is not listed, or whose largest signal grew, fails; so does one that went
down without the list following (run with --update to write it again).

Usage: notify_sections.py [--update]
"""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import shrinking_baseline  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDERS = ("app", "engine", "runner", "keelson_plugin")
BASELINE = os.path.join(os.path.dirname(__file__), "notify_sections_baseline.txt")
PROPERTY = re.compile(r"\bQ_PROPERTY\s*\(((?:[^()]|\([^()]*\))*)\)")
NOTIFY = re.compile(r"\bNOTIFY\s+(\w+)")
# A class body opens: two classes' signals of one name are two signals.
CLASS = re.compile(r"^\s*(?:class|struct)\s+(?:\w+\s+)?(\w+)(?:\s+final)?\s*(?::[^;{]*)?\{", re.M)


def owner_at(classes, offset):
    owner = ""
    for start, name in classes:
        if start > offset:
            break
        owner = name
    return owner


def largest_signal(text):
    """(size of the largest signal, changing properties, its name) of a header."""
    classes = [(match.start(), match.group(1)) for match in CLASS.finditer(text)]
    signals = collections.Counter()
    changing = 0
    for match in PROPERTY.finditer(text):
        words = match.group(1).split()
        if "CONSTANT" in words:
            continue
        changing += 1
        notify = NOTIFY.search(match.group(1))
        if notify:
            signals[(owner_at(classes, match.start()), notify.group(1))] += 1
    if not signals:
        return 0, changing, ""
    (_owner, name), size = signals.most_common(1)[0]
    return size, changing, name


def coarse(text):
    size, changing, name = largest_signal(text)
    return (size, changing, name) if changing >= 2 and size * 2 > changing else None


def headers():
    for folder in FOLDERS:
        for path, _dirs, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if name.endswith(".h"):
                    full = os.path.join(path, name)
                    yield os.path.relpath(full, ROOT), full


def self_test():
    fine = """
    Q_PROPERTY(int a READ a NOTIFY aChanged)
    Q_PROPERTY(int b READ b NOTIFY bChanged)
    Q_PROPERTY(QVariant c READ c CONSTANT)
    Q_PROPERTY(QColor d READ d NOTIFY colorsChanged)
    """
    bad = """
    Q_PROPERTY(int a READ a NOTIFY changed)
    Q_PROPERTY(int b READ b NOTIFY changed)
    Q_PROPERTY(QList<int> c READ c NOTIFY cChanged)
    """
    assert coarse(fine) is None, "one signal per property passes"
    assert coarse(bad) == (2, 3, "changed"), "two of three on one signal fails"
    two_models = """
    class A : public QAbstractListModel {
        Q_PROPERTY(int count READ count NOTIFY countChanged)
    };
    class B : public QAbstractListModel {
        Q_PROPERTY(int count READ count NOTIFY countChanged)
        Q_PROPERTY(int d READ d NOTIFY dChanged)
    };
    """
    assert coarse(two_models) is None, "two classes' signals of one name are two signals"


def main():
    self_test()
    found = {}
    for rel, full in headers():
        with open(full, encoding="utf-8", errors="replace") as f:
            result = coarse(f.read())
        if result:
            found[rel] = result
    if "--update" in sys.argv[1:]:
        with open(BASELINE, "w", encoding="utf-8") as out:
            out.write("# header, then its largest NOTIFY signal's properties / changing properties\n")
            for rel in sorted(found):
                size, changing, _name = found[rel]
                out.write(f"{rel} {size}/{changing}\n")
        print(f"notify_sections: {len(found)} headers recorded")
        return 0
    failures = shrinking_baseline.judge(
            {rel: size for rel, (size, _changing, _name) in found.items()}, shrinking_baseline.read(BASELINE),
            "notify_sections.py",
            lambda rel: f"{found[rel][0]} of its {found[rel][1]} changing properties notify through {found[rel][2]}()",
            lambda rel, was: f"{found[rel][2]}() now carries {found[rel][0]} properties, was {was}")
    for failure in failures:
        print(f"notify_sections: {failure}")
    if failures:
        print("notify_sections: give each property a NOTIFY of its own, or one per section that changes together")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
