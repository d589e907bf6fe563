#!/usr/bin/env python3
"""A view re-reads only what changed: no class puts more than half of its
changing properties (every Q_PROPERTY that is not CONSTANT) on one NOTIFY
signal. A property gets a signal of its own, or shares one with the few
others of its section that always change together. Each class is judged on
its own, whatever else its header holds (a nested class apart from the
class around it).

Classes over the line today are listed in notify_sections_baseline.txt
("<header>:<class> <largest signal's properties>/<changing properties>"); a
class may only go down. A class that is not listed, or whose largest signal
grew, fails; so does one that went down without the list following (run with
--update to write it again).

Usage: notify_sections.py [--update]
"""
import collections
import os
import re
import sys

sys.path.insert(0, os.path.dirname(__file__))
import shrinking_baseline  # noqa: E402
from cpp_source_text import blank_out  # noqa: E402

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
FOLDERS = ("app", "engine", "runner", "keelson_plugin")
BASELINE = os.path.join(os.path.dirname(__file__), "notify_sections_baseline.txt")
PROPERTY = re.compile(r"\bQ_PROPERTY\s*\(((?:[^()]|\([^()]*\))*)\)")
NOTIFY = re.compile(r"\bNOTIFY\s+(\w+)")
# A class body opens (an export macro may stand before the name, `final` after it).
CLASS = re.compile(r"\b(?:class|struct)\s+(?:\w+\s+)?(?!final\b)(\w+)(?:\s+final)?\s*(?::[^;{()]*)?\{")


def class_spans(text):
    """(start, end, name) of each class body in `text`."""
    spans = []
    for match in CLASS.finditer(text):
        depth = 0
        for i in range(match.end() - 1, len(text)):
            if text[i] == "{":
                depth += 1
            elif text[i] == "}":
                depth -= 1
                if depth == 0:
                    spans.append((match.end(), i, match.group(1)))
                    break
    return spans


def owner_at(spans, offset):
    """The innermost class whose body holds `offset`."""
    inside = [(start, name) for start, end, name in spans if start <= offset < end]
    return max(inside)[1] if inside else ""


def coarse_classes(text):
    """{class: (size of its largest signal, its changing properties, the
    signal)} of the classes of a header that put more than half of their
    changing properties on one signal."""
    text = blank_out(text)
    spans = class_spans(text)
    signals = collections.defaultdict(collections.Counter)
    changing = collections.Counter()
    for match in PROPERTY.finditer(text):
        if "CONSTANT" in match.group(1).split():
            continue
        owner = owner_at(spans, match.start())
        changing[owner] += 1
        notify = NOTIFY.search(match.group(1))
        if notify:
            signals[owner][notify.group(1)] += 1
    found = {}
    for owner, counted in signals.items():
        name, size = counted.most_common(1)[0]
        if changing[owner] >= 2 and size * 2 > changing[owner]:
            found[owner] = (size, changing[owner], name)
    return found


def headers():
    for folder in FOLDERS:
        for path, _dirs, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if name.endswith(".h"):
                    full = os.path.join(path, name)
                    yield os.path.relpath(full, ROOT), full


def self_test():
    fine = """
    class Fine : public QObject {
        Q_PROPERTY(int a READ a NOTIFY aChanged)
        Q_PROPERTY(int b READ b NOTIFY bChanged)
        Q_PROPERTY(QVariant c READ c CONSTANT)
        Q_PROPERTY(QColor d READ d NOTIFY colorsChanged)
    };
    """
    bad = """
    class Bad final : public QObject {
        Q_PROPERTY(int a READ a NOTIFY changed)
        Q_PROPERTY(int b READ b NOTIFY changed)
        Q_PROPERTY(QList<int> c READ c NOTIFY cChanged)
    };
    """
    assert coarse_classes(fine) == {}, "one signal per property passes"
    assert coarse_classes(bad) == {"Bad": (2, 3, "changed")}, "two of three on one signal fails"
    two_models = """
    class A : public QAbstractListModel {
        Q_PROPERTY(int count READ count NOTIFY countChanged)
    };
    class B : public QAbstractListModel {
        Q_PROPERTY(int count READ count NOTIFY countChanged)
        Q_PROPERTY(int d READ d NOTIFY dChanged)
    };
    """
    assert coarse_classes(two_models) == {}, "two classes' signals of one name are two signals"
    # A coarse class in a crowded header: the header as a whole has most of
    # its properties on signals of their own, the small class does not.
    crowded = "class Wide : public QObject {\n" + "".join(
            f"    Q_PROPERTY(int p{i} READ p{i} NOTIFY p{i}Changed)\n" for i in range(12)) + """
        struct Row {
            Q_GADGET
        };
        Q_PROPERTY(int last READ last NOTIFY lastChanged)
    };
    class APP_EXPORT Narrow final : public QObject {
        Q_PROPERTY(int a READ a NOTIFY layoutChanged)
        Q_PROPERTY(int b READ b NOTIFY layoutChanged)
        Q_PROPERTY(int c READ c NOTIFY layoutChanged)
        Q_PROPERTY(int d READ d NOTIFY dChanged)
    };
    """
    assert coarse_classes(crowded) == {"Narrow": (3, 4, "layoutChanged")}, \
        f"a coarse class in a crowded header fails: {coarse_classes(crowded)}"


def main():
    self_test()
    found = {}
    for rel, full in headers():
        with open(full, encoding="utf-8", errors="replace") as f:
            for owner, result in coarse_classes(f.read()).items():
                found[f"{rel}:{owner or '-'}"] = result
    if "--update" in sys.argv[1:]:
        with open(BASELINE, "w", encoding="utf-8") as out:
            out.write("# header:class, then its largest NOTIFY signal's properties / changing properties\n")
            for key in sorted(found):
                size, changing, _name = found[key]
                out.write(f"{key} {size}/{changing}\n")
        print(f"notify_sections: {len(found)} classes recorded")
        return 0
    failures = shrinking_baseline.judge(
            {key: size for key, (size, _changing, _name) in found.items()}, shrinking_baseline.read(BASELINE),
            "notify_sections.py",
            lambda key: f"{found[key][0]} of its {found[key][1]} changing properties notify through {found[key][2]}()",
            lambda key, was: f"{found[key][2]}() now carries {found[key][0]} properties, was {was}")
    for failure in failures:
        print(f"notify_sections: {failure}")
    if failures:
        print("notify_sections: give each property a NOTIFY of its own, or one per section that changes together")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
