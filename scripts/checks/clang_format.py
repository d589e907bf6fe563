#!/usr/bin/env python3
"""Style check: every C++ line committed since the style was set must read as
clang-format writes it.

A line is checked when `git blame` gives it to a commit that already had
.clang-format (a descendant of the commit that added it), or when it is not
committed yet. Older lines, and lines of branches begun before the style and
merged since, are left alone until someone touches them, so the result depends
only on the history of the commit under test.

    clang_format.py          print what differs and fail if anything does
    clang_format.py --fix    rewrite those lines in place (make format)
"""
import difflib
import os
import shutil
import subprocess
import sys

EXTENSIONS = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".hxx")
UNCOMMITTED = "0" * 40


def git(*args, check=True):
    return subprocess.run(["git", *args], capture_output=True, text=True, check=check).stdout


def style_base():
    added = git("log", "--diff-filter=A", "--format=%H", "--", ".clang-format").split()
    return added[-1] if added else None


def new_lines(path, base, knows_style):
    """Line numbers of path (1-based) written by commits that had the style."""
    lines = []
    number = None
    for row in git("blame", "--porcelain", "--", path).splitlines():
        if row.startswith("\t"):
            continue
        fields = row.split()
        if len(fields) >= 3 and len(fields[0]) == 40:
            commit, number = fields[0], int(fields[2])
            if commit not in knows_style:
                knows_style[commit] = commit == UNCOMMITTED or subprocess.run(
                    ["git", "merge-base", "--is-ancestor", base, commit]).returncode == 0
            if knows_style[commit]:
                lines.append(number)
    return lines


def ranges(numbers):
    out = []
    for n in sorted(numbers):
        if out and n == out[-1][1] + 1:
            out[-1][1] = n
        else:
            out.append([n, n])
    return [f"--lines={a}:{b}" for a, b in out]


def main():
    fix = sys.argv[1:] == ["--fix"]
    os.chdir(git("rev-parse", "--show-toplevel").strip())
    binary = shutil.which("clang-format-14") or shutil.which("clang-format")
    if not binary:
        print("clang_format: clang-format is not installed (bash scripts/install-deps.sh)", file=sys.stderr)
        return 1
    base = style_base()
    if base is None:
        print("clang_format: .clang-format is not committed yet; nothing to check")
        return 0
    changed = git("diff", "--name-only", base, "--").split("\n")
    files = [f for f in changed if f.endswith(EXTENSIONS) and os.path.isfile(f)]
    knows_style = {}
    differing = []
    for path in files:
        lines = new_lines(path, base, knows_style)
        if not lines:
            continue
        if fix:
            subprocess.run([binary, "-i", "--style=file", *ranges(lines), path], check=True)
            continue
        with open(path, encoding="utf-8") as f:
            before = f.read()
        after = subprocess.run([binary, "--style=file", *ranges(lines), path],
                               capture_output=True, text=True, check=True).stdout
        if after != before:
            differing.append(path)
            sys.stdout.writelines(difflib.unified_diff(before.splitlines(True), after.splitlines(True),
                                                       "a/" + path, "b/" + path))
    if differing:
        print(f"clang_format: {len(differing)} file(s) above differ from .clang-format's style on lines "
              "written since it was set; 'make format' rewrites them", file=sys.stderr)
        return 1
    if not fix:
        print(f"clang_format: the lines written since the style was set follow it ({len(files)} files looked at)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
