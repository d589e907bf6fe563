#!/usr/bin/env python3
"""The files of one batched target never share a name at file scope.

The test build compiles each target's files in batches, several files to one
translation unit (cmake/precompiled_headers.cmake). A name a file keeps to
itself (in an anonymous namespace, `static`, or a `const`/`constexpr`
variable at namespace scope) then meets the same name of every other file of
its batch: a redefinition that breaks the build, or an overload that quietly
changes which function a call reaches; a macro a file defines reaches the
files after it. Which files share a batch depends on the batch size and on
every file added or moved, so this check judges the whole target: two of its
batched files that declare the same file-local name (or define the same
macro) in the same namespace fail, whatever the batch they land in today.

The targets and their batched files are read from the unity sources the
configured test build generated (build/test, configured by the check).
Before the scan the check runs itself on probe files and fails when it
misjudges one.

Usage: unity_file_names.py [--build DIR]
"""
import collections
import glob
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
from cpp_source_text import blank_out, namespace_scope_names  # noqa: E402

INCLUDE = re.compile(r'^#include "([^"]+)"', re.M)
PROJECT_INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
# Names found by their arguments' types, which differ per file: GoogleTest's
# printers and operators overload, they do not clash.
OVERLOADED_BY_TYPE = re.compile(r'(?:.*::)?(?:PrintTo|operator\W.*)$')


def unity_targets(build):
    """target directory -> the sources its unity batches include."""
    targets = collections.defaultdict(list)
    for unity in sorted(glob.glob(os.path.join(build, "**", "Unity", "unity_*.cxx"), recursive=True)):
        target = os.path.dirname(os.path.dirname(unity))
        with open(unity, encoding="utf-8") as f:
            targets[target].extend(INCLUDE.findall(f.read()))
    return targets


class Names:
    """The namespace-scope names of sources and of the project headers they
    reach, each file read once."""

    def __init__(self, roots):
        self.roots = roots
        self.cache = {}
        self.reach = {}

    def of(self, path, text=None):
        if path not in self.cache:
            if text is None:
                with open(path, encoding="utf-8", errors="replace") as f:
                    text = f.read()
            blanked = blank_out(text)
            self.cache[path] = (namespace_scope_names(blanked), PROJECT_INCLUDE.findall(text))
        return self.cache[path]

    def resolve(self, including, name):
        for base in (os.path.dirname(including),) + tuple(self.roots):
            candidate = os.path.normpath(os.path.join(base, name))
            if os.path.isfile(candidate):
                return candidate
        return None

    def headers(self, path):
        """The project headers `path` includes, directly or through others."""
        found = set()
        todo = [path]
        while todo:
            current = todo.pop()
            for name in self.of(current)[1]:
                header = self.resolve(current, name)
                if header and header not in found and header != path:
                    found.add(header)
                    todo.append(header)
        return found


def clashes(files, names=None):
    """[(name, [(path, line)...])] of the names the sources `files` (path ->
    text) would make meet in some batch: a name a source keeps to itself (or a
    type it defines) that another of them, or a project header one of them
    reaches, declares in the same namespace too."""
    names = names or Names([])
    seen = collections.defaultdict(list)
    headers = set()
    for path, text in files.items():
        for key, line, linkage in names.of(path, text)[0]:
            seen[key].append((path, line, linkage))
        headers |= names.headers(path)
    for header in sorted(headers - set(files)):
        for key, line, _linkage in names.of(header)[0]:
            if key in seen:
                seen[key].append((header, line, 'extern'))
    found = []
    for key, places in sorted(seen.items()):
        if OVERLOADED_BY_TYPE.match(key):
            continue
        if len({p for p, _, _ in places}) > 1 and any(linkage != 'extern' for _, _, linkage in places):
            found.append((key, [(p, line) for p, line, _ in places]))
    return found


PROBE_A = """
#include "a.h"
#define PROBE_LIMIT 4
namespace zorvan {
namespace {
AppLogger logger()
{
    return appLogger(lcA());
}
struct Row final : public QObject {
    int size() const { return 1; }
};
enum Kind { KindA, KindB };
[[nodiscard]] bool marked() { return false; }
using Rows = QList<Row>;
}
static int countRows(const QList<int> &rows) { return rows.size(); }
constexpr int kLimit = 3;
const QString kPrefix = QStringLiteral("a: ");
inline constexpr int kShared = 1;
int exported(int x) { return x; }
void PrintTo(const Row &row, std::ostream *out) { *out << row.size(); }
void Owner::method() { static int calls = 0; ++calls; }
namespace inner {
namespace {
bool onlyHere() { return true; }
}
}
}
"""

PROBE_B = """
#include "b.h"
#define PROBE_LIMIT 5
namespace zorvan {
namespace {
AppLogger logger() { return appLogger(lcB()); }
class Row : public Base
{
};
enum class Other { KindA };
enum Mode { KindA = 2 };
using Rows = std::vector<int>;
template <typename T>
T countRows(T value) { return value; }
}
static const QString kPrefix = QStringLiteral("b: ");
constexpr int kLimit = 4;
inline constexpr int kShared = 1;
int exported(int x);
void Other::method() { static int calls = 0; ++calls; }
bool onlyHere() { return false; }
namespace {
void PrintTo(const Rows &rows, std::ostream *out) { *out << rows.size(); }
[[nodiscard]] bool marked() { return true; }
}
}
namespace zorvan::inner {
namespace {
}
}
"""


PROBE_HEADER = """
#pragma once
namespace zorvan {
bool isCancelled(const std::exception_ptr &error);
class Row;
class Header
{
public:
    int onlyHere() const;
};
}
"""

PROBE_C = """
#include "probe.h"
namespace zorvan {
namespace {
bool isCancelled(const std::exception_ptr &error) { return !error; }
}
bool onlyHere();
}
"""


def self_test():
    """The names the probes share must be found, and only those."""
    import tempfile
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "probe.h"), "w", encoding="utf-8") as f:
            f.write(PROBE_HEADER)
        files = {}
        for name, text in (("a.cpp", PROBE_A), ("b.cpp", PROBE_B), ("c.cpp", PROBE_C)):
            files[os.path.join(folder, name)] = text
            with open(os.path.join(folder, name), "w", encoding="utf-8") as f:
                f.write(text)
        found = {key for key, _ in clashes(files, Names([folder]))}
    expected = {
        "#define PROBE_LIMIT",
        "zorvan::logger", "zorvan::Row", "zorvan::Rows", "zorvan::countRows",
        "zorvan::kLimit", "zorvan::kPrefix", "zorvan::KindA", "zorvan::marked", "zorvan::isCancelled",
    }
    wrong = []
    for key in sorted(expected - found):
        wrong.append(f"unity_file_names: the probes share {key}, which the scan missed")
    for key in sorted(found - expected):
        wrong.append(f"unity_file_names: the probes do not share {key}, which the scan reported")
    return wrong


def main():
    wrong = self_test()
    if wrong:
        print("\n".join(wrong))
        return 1
    build = os.path.join(ROOT, "build", "test")
    if len(sys.argv) > 2 and sys.argv[1] == "--build":
        build = sys.argv[2]
    else:
        subprocess.run(["cmake", "--preset", "test"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    targets = unity_targets(build)
    if not targets:
        print(f"unity_file_names: {build} holds no unity sources")
        return 1
    failures = []
    files = 0
    names = Names([ROOT, os.path.join(ROOT, "tests"), os.path.join(build, "app", "generated")])
    for target, sources in sorted(targets.items()):
        texts = {}
        for source in sources:
            if not source.endswith((".cpp", ".cc", ".cxx")) or not os.path.exists(source):
                continue
            with open(source, encoding="utf-8", errors="replace") as f:
                texts[source] = f.read()
        files += len(texts)
        for key, places in clashes(texts, names):
            where = ", ".join(f"{os.path.relpath(p, ROOT)}:{line}" for p, line in places)
            failures.append(f"{os.path.relpath(target, build)}: {key}, kept to one file, is declared again in the target or a header it reaches: {where}")
    if failures:
        print("\n".join(failures))
        print(f"unity_file_names: {len(failures)} names would meet in a batch; give each file's its own name, "
              "or move a shared one into a header")
        return 1
    print(f"unity_file_names: {files} batched files of {len(targets)} targets keep their file-scope names apart")
    return 0


if __name__ == "__main__":
    sys.exit(main())
