#!/usr/bin/env python3
"""A class keeps to one concern: none defines more than 80 methods. A class
that grows past that gives a cohesive part of its state, with the methods
that work on it, to a member object of its own.

Every method with a body counts once: a definition outside the class body
(the `Class::method(` that starts a line of clang-formatted code, in a .cpp
file or a header, constructors and operators included) and one inside it
(`int count() const { return m_count; }`, a nested class's counted for that
class). A declaration (`= default` and `= delete` inside the class too), a
friend function and a lambda a member holds are none. Classes over the line
today are listed in class_size_baseline.txt with their count; a class may
only go down. A class that is not listed, or whose count grew, fails; so does
one that went down without the list following (run with --update to write it
again).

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


# A class body opens (an export macro may stand before the name, `final` after it).
CLASS = re.compile(r"\b(?:class|struct)\s+(?:\w+\s+)?(?!final\b)(\w+)(?:\s+final)?\s*(?::[^;{()]*)?\{")
# What may follow a method's parameter list before its body.
METHOD_TAIL = re.compile(r"\)\s*(?:(?:const|override|final|noexcept|mutable|volatile|&&?)\s*"
                         r"|noexcept\s*\([^()]*\)\s*|->\s*[\w:<>,\s*&]+?)*$")
METHOD_NAME = re.compile(r"(?:~?\w+|operator\s*(?:\(\)|[^\s(]+))\s*\(")
CONSTRUCTOR_INITIALISERS = re.compile(r"\)\s*(?:noexcept\s*)?:(?!:)")


def closing(text, i):
    """The offset after the brace that closes the one at `i`."""
    depth = 0
    for j in range(i, len(text)):
        if text[j] == "{":
            depth += 1
        elif text[j] == "}":
            depth -= 1
            if depth == 0:
                return j + 1
    return len(text)


def inline_definitions(text):
    """(class, method) of every method defined inside its class's body."""
    text = blank_out(text)
    found = []
    for match in CLASS.finditer(text):
        owner = match.group(1)
        end = closing(text, match.end() - 1) - 1
        i = head = match.end()
        while i < end:
            c = text[i]
            if c == ";":
                head = i + 1
            elif c == ":" and re.search(r"\b(?:public|protected|private|signals|slots|Q_SIGNALS|Q_SLOTS)\s*$",
                                        text[head:i]):
                head = i + 1
            elif c == "{":
                after = closing(text, i)
                declarator = text[head:i]
                initialised = CONSTRUCTOR_INITIALISERS.search(declarator)
                if initialised and not re.search(r"[)}]\s*$", declarator):
                    i = after  # a member's braced initialiser in a constructor's list
                    continue
                name = METHOD_NAME.search(declarator)
                if (name and (initialised or METHOD_TAIL.search(declarator))
                        and not re.search(r"\b(?:class|struct|enum|union|friend)\b|=\s*\[", declarator)):
                    found.append((owner, re.sub(r"\s*\($", "", name.group(0))))
                i = head = after
                continue
            i += 1
    return found


def sources():
    for folder in FOLDERS:
        for path, _dirs, files in os.walk(os.path.join(ROOT, folder)):
            for name in sorted(files):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(path, name)


def methods(text):
    """(class, method) of every method with a body in a source."""
    return definitions(text) + inline_definitions(text)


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
    header = """
class APP_EXPORT Probe final : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    explicit Probe(QObject *parent = nullptr) : QObject(parent), m_rows{1, 2} {}
    ~Probe() override = default;
    int count() const { return m_count; }
    auto next() -> int { return ++m_count; }
    bool operator==(const Probe &) const = default;
    friend bool same(const Probe &a, const Probe &b) { return &a == &b; }
    void declared();
    struct Row
    {
        int value() const { return 1; }
    };
    enum class Kind { a, b };

private:
    std::function<void(int)> m_onCount = [](int) {};
    std::vector<int> m_rows{};
    int m_count = 0;
};
"""
    found = inline_definitions(header)
    assert found == [("Probe", "Probe"), ("Probe", "count"), ("Probe", "next"), ("Row", "value")], found
    # A class of 81 methods, 41 of them in its class body, is over the line.
    big = "class Big\n{\npublic:\n" + "".join(f"    int inline{n}() const {{ return {n}; }}\n" for n in range(41)) + \
        "};\n" + "".join(f"int Big::outside{n}() const\n{{\n    return {n};\n}}\n" for n in range(40))
    counted = collections.Counter(owner for owner, _method in methods(big))
    assert counted == {"Big": 81} and counted["Big"] > LIMIT, counted


def main():
    self_test()
    counts = collections.Counter()
    for full in sources():
        with open(full, encoding="utf-8", errors="replace") as f:
            for owner, _method in methods(f.read()):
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
