#!/usr/bin/env python3
"""The live heap of a program by owner, from a heaptrack recording.

    heaptrack -o /tmp/run build/bench/bin/zorvan   # stopped once idle
    bench/heap_owners.py /tmp/run.zst [more recordings...]

Reads `heaptrack_print --flamegraph-cost-type leaked` (the bytes still
allocated when the program was stopped, by call stack) and gives each stack
to the first owner one of whose frame patterns it holds, innermost frame
first, so that a QImage made by our artwork code counts as an image, not as
our code. Memory that Qt's JavaScript engine maps itself (its garbage-
collected heap) and the GPU driver's mappings are not malloc'd, so they do
not show here; bench_startup's table by mapping gives them.
"""
import re
import subprocess
import sys
import tempfile

# Checked in order against every frame, innermost first.
OWNERS = [
    ("images (decoded pixels)", [r"QImage(Data)?::", r"QPixmap", r"QQuickPixmap", r"QImageReader",
                                 r"QSGTexture", r"QSGPlainTexture"]),
    ("fonts and text layout", [r"FT_", r"QFontEngine", r"QFontDatabase", r"FcConfig", r"Fc[A-Z]",
                               r"QTextLayout", r"QQuickText", r"QRawFont", r"QDistanceField", r"hb_"]),
    ("QML compiled units and types", [r"QQmlTypeLoader", r"QV4::CompiledData", r"QV4::ExecutableCompilationUnit",
                                      r"QQmlType(Data|Private)", r"QQmlMetaType", r"QQmlPropertyCache",
                                      r"QQmlImport", r"qmlcachegen", r"QQmlComponentPrivate::loadUrl",
                                      r"QQmlTypeCompiler", r"QQmlPropertyCacheCreator"]),
    ("QML objects and bindings", [r"QQmlObjectCreator", r"QQmlBinding", r"QQmlData", r"QQmlBoundSignal",
                                  r"QQmlComponent", r"QQmlIncubator", r"QV4::"]),
    ("scene graph and render", [r"QSG", r"QRhi", r"QOpenGL", r"QQuickWindow", r"QQuickRenderControl", r"gl[A-Z]",
                                r"llvm", r"lp_", r"st_", r"_mesa", r"dri"]),
    ("Qt Quick items", [r"QQuickItem", r"QQuick[A-Z]"]),
    ("player (libmpv)", [r"mpv_", r"libmpv", r"av_", r"avcodec", r"avformat"]),
    ("SDL", [r"SDL_"]),
    ("database (SQLite)", [r"sqlite3"]),
    ("ICU", [r"icu_", r"u_", r"ucol_", r"ubrk_"]),
    ("our code", [r"zorvan::", r"appMain", r"engine::"]),
    ("Qt other", [r"Q[A-Z]\w*::", r"qt_", r"q[A-Z]\w+\("]),
]
COMPILED = [(name, [re.compile(p) for p in patterns]) for name, patterns in OWNERS]


def owner_of(frames):
    for frame in reversed(frames):  # heaptrack writes the outermost frame first
        for name, patterns in COMPILED:
            if any(p.search(frame) for p in patterns):
                return name
    return "other"


def owners(recording):
    with tempfile.NamedTemporaryFile("r", suffix=".txt") as out:
        subprocess.run(["heaptrack_print", "-f", recording, "--flamegraph-cost-type", "leaked", "-F", out.name,
                        "--print-leaks", "0", "--print-peaks", "0", "--print-allocators", "0",
                        "--print-temporary", "0", "--print-histogram", "0"],
                       check=True, stdout=subprocess.DEVNULL)
        totals = {}
        for line in out:
            stack, _, cost = line.rstrip("\n").rpartition(" ")
            if not stack:
                continue
            owner = owner_of(stack.split(";"))
            totals[owner] = totals.get(owner, 0) + int(cost)
        return totals


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    tables = [owners(r) for r in sys.argv[1:]]
    names = [n for n, _ in OWNERS] + ["other"]
    print("%-32s" % "live heap by owner (MB)" + "".join("%12s" % ("run %d" % (i + 1)) for i in range(len(tables))))
    for name in names:
        print("%-32s" % name + "".join("%12.1f" % (t.get(name, 0) / 1048576) for t in tables))
    print("%-32s" % "total" + "".join("%12.1f" % (sum(t.values()) / 1048576) for t in tables))


if __name__ == "__main__":
    main()
