#!/usr/bin/env python3
"""Style check: every tracked C++ file reads as clang-format writes it
(.clang-format at the top of the tree).

    clang_format.py          print what differs and fail if anything does
    clang_format.py --fix    rewrite the files in place (make format)
"""
import concurrent.futures
import difflib
import os
import shutil
import subprocess
import sys

EXTENSIONS = (".cpp", ".h", ".hpp", ".cc", ".cxx", ".hxx")


def main():
    fix = sys.argv[1:] == ["--fix"]
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True, check=True)
    os.chdir(top.stdout.strip())
    binary = shutil.which("clang-format-14") or shutil.which("clang-format")
    if not binary:
        print("clang_format: clang-format is not installed (bash scripts/install-deps.sh)", file=sys.stderr)
        return 1
    listed = subprocess.run(["git", "ls-files", "-z"], capture_output=True, text=True, check=True).stdout
    files = [f for f in listed.split("\0") if f.endswith(EXTENSIONS) and os.path.isfile(f)]

    def check(path):
        if fix:
            subprocess.run([binary, "-i", "--style=file", path], check=True)
            return None
        with open(path, encoding="utf-8") as f:
            before = f.read()
        after = subprocess.run([binary, "--style=file", path], capture_output=True, text=True, check=True).stdout
        if after == before:
            return None
        return "".join(difflib.unified_diff(before.splitlines(True), after.splitlines(True), "a/" + path, "b/" + path))

    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        diffs = [d for d in pool.map(check, files) if d]
    if diffs:
        sys.stdout.writelines(diffs)
        print(f"clang_format: {len(diffs)} file(s) above differ from .clang-format's style; "
              "'make format' rewrites them", file=sys.stderr)
        return 1
    if not fix:
        print(f"clang_format: all {len(files)} C++ files follow the style")
    return 0


if __name__ == "__main__":
    sys.exit(main())
