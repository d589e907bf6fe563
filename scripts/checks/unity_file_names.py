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
macro) in the same namespace fail, whatever the batch they land in today. A
name a using-declaration brings in counts as declared there, and a
using-directive at file scope (`using namespace zorvan;`) makes the names of
its namespace meet those of the namespace it stands in. A class a header
only declares (`struct Entry;`) and a `.cpp` defines, or an `extern const`
of a header its `.cpp` defines, is one name; so are aliases of one thing
written alike (`using K = PhysicalKey;` in two files), which C++ lets a
namespace declare again.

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
# printers, operators, Qt's qHash, the enumName of a ZORVAN_ENUM-like type and
# the throwIfHttpError and cacheableBody a cached fetch's Response type gives
# (app/services/servers/media_server_cache_mixin.h) overload, they do not clash.
OVERLOADED_BY_TYPE = re.compile(r'(?:.*::)?(?:PrintTo|qHash|enumName|throwIfHttpError|cacheableBody|operator\W.*)$')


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


DIRECTIVE = re.compile(r'(?:(.*)::)?using namespace (.*)$')


def clashes(files, names=None):
    """[(name, [(path, line)...])] of the names the sources `files` (path ->
    text) would make meet in some batch: a name a source keeps to itself (or a
    type it defines) that another of them, or a project header one of them
    reaches, declares in the same namespace too, or in a namespace that a
    using-directive of one of them makes its own (`using namespace zorvan;`
    at file scope puts the names of zorvan beside those of the global
    namespace for every later file of the batch)."""
    names = names or Names([])
    declared = collections.defaultdict(list)
    directives = set()
    headers = set()

    def take(path, key, line, linkage, alias):
        if linkage == 'directive':
            scope, namespace = DIRECTIVE.match(key).groups()
            directives.add((scope or '', namespace))
        else:
            declared[key].append((path, line, linkage, alias))

    for path, text in files.items():
        own = names.of(path, text)[0]
        own_headers = names.headers(path)
        extern = {key for header in own_headers for key, _line, linkage, _alias in names.of(header)[0]
                  if linkage == 'extern'}
        for key, line, linkage, alias in own:
            if linkage == 'const' and key in extern:
                linkage = 'extern'  # the definition of a header's `extern const`
            take(path, key, line, linkage, alias)
        headers |= own_headers
    for header in sorted(headers - set(files)):
        for key, line, linkage, alias in names.of(header)[0]:
            take(header, key, line, linkage if linkage in ('forward', 'directive') else 'extern', alias)

    # What each name meets: its own declarations, and those a using-directive
    # brings into its namespace (directives are transitive).
    visible = {key: set(places) for key, places in declared.items()}
    for _round in range(4):
        grew = False
        for scope, namespace in sorted(directives):
            outer = scope.split('::') if scope else []
            # The namespace named from `scope`: the innermost enclosing one that has it.
            full = namespace
            for depth in range(len(outer), 0, -1):
                candidate = '::'.join(outer[:depth]) + '::' + namespace
                if any(key.startswith(candidate + '::') for key in visible):
                    full = candidate
                    break
            prefix = full + '::'
            for key, places in list(visible.items()):
                if key.startswith(prefix):
                    into = (scope + '::' if scope else '') + key[len(prefix):]
                    if into != key and not places <= visible.get(into, set()):
                        visible.setdefault(into, set()).update(places)
                        grew = True
        if not grew:
            break

    found = []
    for key, places in sorted(visible.items()):
        if OVERLOADED_BY_TYPE.match(key) or key.startswith('#define') and key not in declared:
            continue
        linkages = {linkage for _, _, linkage, _ in places}
        aliased = {alias for _, _, linkage, alias in places if linkage != 'forward'}
        if len(aliased) == 1 and '' not in aliased:
            continue  # aliases of one thing, written alike: C++ lets them be declared again
        if linkages & {'local', 'const'}:
            # Kept to one file: it meets every other declaration of the name,
            # a class only declared (`struct Row;`) too.
            meeting = places
        elif 'type' in linkages:
            # A class defined in a named namespace is one entity with the
            # declarations of it; it meets another definition of the name.
            meeting = {place for place in places if place[2] != 'forward'}
        else:
            continue
        if len({p for p, _, _, _ in meeting}) > 1:
            found.append((key, sorted((p, line) for p, line, _, _ in places)))
    # A clash that a directive shows again under a second name is said once.
    said = [(key, set(places)) for key, places in found]
    return [(key, places) for key, places in found
            if not any(other != key and set(places) <= more and (set(places) < more or key not in declared)
                       for other, more in said)]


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
namespace detail {
struct State
{
    int count = 0;
};
}
namespace jv = json_value;
namespace {
using json_view::member;
constexpr int pageSize = 3;
using Count = qint64;
template <typename R, typename V = QList<R>>
int firstOf(const R &row, int fallback = 0)
{
    return fallback;
}
bool operator==(const Row &, const Row &) { return true; }
QString afterDefaults() { return {}; }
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
int member(const Rows &rows) { return int(rows.size()); }
using json_view::textOf;
void settle(int turns) { (void)turns; }
QString afterDefaults(int n) { return QString::number(n); }
}
namespace jv = json_view;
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
namespace detail {
struct Entry;
struct State;
}
extern const QString kDefaultPattern;
namespace queries {
int pageSize();
}
}
"""

PROBE_C = """
#include "probe.h"
namespace zorvan {
namespace {
bool isCancelled(const std::exception_ptr &error) { return !error; }
}
bool onlyHere();
namespace detail {
struct Entry
{
    int at = 0;
};
struct State
{
    bool done = false;
};
}
const QString kDefaultPattern = QStringLiteral("c");
using json_view::textOf;
using namespace queries;
using Count = qint64;
}
using namespace zorvan;
namespace {
bool settle()
{
    return true;
}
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
        "zorvan::detail::State", "zorvan::jv", "zorvan::member", "zorvan::pageSize", "settle", "zorvan::afterDefaults",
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
