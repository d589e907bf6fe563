#!/usr/bin/env python3
"""A class keeps to one concern: none defines more than 80 methods. A class
that grows past that gives a cohesive part of its state, with the methods
that work on it, to a member object of its own.

A method counts once per definition outside the class body (in a .cpp file:
the `Class::method(` that starts a line of clang-formatted code, constructors
and operators included). Classes over the line today are listed in
class_size_baseline.txt with their count; a class may only go down. A class
that is not listed, or whose count grew, fails; so does one that went down
without the list following (run with --update to write it again).

Usage: class_size.py [--update]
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
BASELINE = os.path.join(os.path.dirname(__file__), "class_size_baseline.txt")
LIMIT = 80
# A definition starts at the line's first column: an optional return type,
# then Class::method( (the class may be nested: Outer::Inner::method).
DEFINITION = re.compile(
    r"^(?![ \t#])(?:[^;(){}=\n]*?[\s*&>])?((?:\w+::)*?)(\w+)::(~?\w+|operator\s*[^\s(]+|operator\s*\(\))\s*\(",
    re.M)
NOT_A_CLASS = {"std", "zorvan", "Qt", "QCoro", "detail"}


def definitions(text):
    """(class, method) of every out-of-class method definition in a source."""
    found = []
    for match in DEFINITION.finditer(blank_out(text)):
        owner = match.group(2)
        if owner in NOT_A_CLASS or owner[0].islower():
            continue
        found.append((owner, match.group(3)))
    return found


def sources():
    for folder in FOLDERS:
        for path, _dirs, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if name.endswith(".cpp"):
                    yield os.path.join(path, name)


def self_test():
    text = """
Foo::Foo(int a) : m_a(a) {}
QCoro::Task<QList<int>> Foo::load(const QString &id) const
{
    bar::call(1);
    return Foo::other(2);
}
bool Foo::operator==(const Foo &other) const = default;
void Outer::Inner::run() {}
// void Foo::commented() {}
static int helper(int a) { return Foo::count(a); }
"""
    found = definitions(text)
    assert found == [("Foo", "Foo"), ("Foo", "load"), ("Foo", "operator=="), ("Inner", "run")], found


def main():
    self_test()
    counts = collections.Counter()
    for full in sources():
        with open(full, encoding="utf-8", errors="replace") as f:
            for owner, _method in definitions(f.read()):
                counts[owner] += 1
    found = {owner: n for owner, n in counts.items() if n > LIMIT}
    if "--update" in sys.argv[1:]:
        with open(BASELINE, "w", encoding="utf-8") as out:
            out.write(f"# class, then its method definitions (the limit is {LIMIT})\n")
            for owner in sorted(found):
                out.write(f"{owner} {found[owner]}\n")
        print(f"class_size: {len(found)} classes recorded")
        return 0
    failures = shrinking_baseline.judge(found, shrinking_baseline.read(BASELINE), "class_size.py",
                                        lambda owner: f"{found[owner]} methods, over {LIMIT}",
                                        lambda owner, was: f"now {found[owner]} methods, was {was}")
    for failure in failures:
        print(f"class_size: {failure}")
    if failures:
        print("class_size: give a cohesive part of the class's state, with its methods, to a member object")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
