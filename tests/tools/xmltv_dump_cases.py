#!/usr/bin/env python3
"""Runs zorvan_xmltv_dump over small guides stored the ways servers send them.

usage: xmltv_dump_cases.py PATH_TO_zorvan_xmltv_dump

Every guide is read plain, fed to the parser a byte at a time, gzipped, and
as two gzip members (the file cut in the middle); each way must
print the same lines. Prints one line per failed case and "N passed, N failed".
"""

import gzip
import lzma
import subprocess
import sys
import tempfile
from pathlib import Path

NOW = "2024-03-01T12:00Z"

EXAMPLE = (b'<tv><programme start="20240301120000 +0100" stop="20240301130000 +0100" channel="a">'
           b"<title>X &amp; Y &nbsp;</title></programme></tv>")
EXAMPLE_LINE = "a\t1709290800000-1709294400000\tX & Y &nbsp;\n"

SPACED = (b'<tv><programme start="20240301120000 +0100" stop="20240301130000 +0100" channel="BBC One HD">'
          b"<title>News&#9;at&#10;\\six</title></programme></tv>")

# A guide in Windows-1252: 0x80 is the euro sign.
EURO = (b'<?xml version="1.0" encoding="UTF-8"?><tv><programme start="20240301120000 +0100" '
        b'stop="20240301130000 +0100" channel="a"><title>Price \x80 5</title></programme></tv>')
EURO_LINE = "a\t1709290800000-1709294400000\tPrice \u20ac 5\n"


def two_members(data):
    middle = len(data) // 2
    return gzip.compress(data[:middle]) + gzip.compress(data[middle:])


STORED_AS = {
    "plain": (lambda data: data, []),
    "byte by byte": (lambda data: data, ["--chunk", "1"]),
    "gzipped": (gzip.compress, []),
    "gzipped, byte by byte": (gzip.compress, ["--chunk", "1"]),
    "two gzip members": (two_members, []),
    "two gzip members, byte by byte": (two_members, ["--chunk", "1"]),
}

# name, file bytes, extra arguments, expected exit code, stdout, stderr
CASES = []
for guide, data, line in (("example", EXAMPLE, EXAMPLE_LINE), ("Windows-1252", EURO, EURO_LINE)):
    for way, (store, args) in STORED_AS.items():
        CASES.append((f"{guide}, {way}", store(data), args, 0, line, ""))
CASES += [
    ("an offset of 60 minutes shifts both times", EXAMPLE, ["--offset", "60"], 0,
     "a\t1709294400000-1709298000000\tX & Y &nbsp;\n", ""),
    # Channel ids with spaces and titles with tabs, line breaks and
    # backslashes still give one line of three fields.
    ("a channel id with a space and a title with a tab stay apart", SPACED, [], 0,
     "BBC One HD\t1709290800000-1709294400000\tNews\\tat\\n\\\\six\n", ""),
    ("an .xz file is not XMLTV", lzma.compress(EXAMPLE), [], 1, "", "The guide file isn't valid XMLTV\n"),
    ("a guide cut inside its programme fails", EXAMPLE[:EXAMPLE.index(b"</title>")], [], 1, "", "The guide file isn't valid XMLTV\n"),
    ("an empty file holds no programme", b"", [], 0, "", ""),
]


def run_case(tool, folder, index, case):
    name, data, args, code, stdout, stderr = case
    path = Path(folder) / f"guide{index}"
    path.write_bytes(data)
    result = subprocess.run([tool, str(path), "--now", NOW, *args], capture_output=True, timeout=60)
    got = (result.returncode, result.stdout.decode("utf-8"), result.stderr.decode("utf-8"))
    if got != (code, stdout, stderr):
        return f"FAIL {name}: expected {(code, stdout, stderr)!r}, got {got!r}"
    return None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    tool = sys.argv[1]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        # A gzip file cut short fails without claiming success.
        cut = gzip.compress(EXAMPLE)[:-6]
        (Path(folder) / "cut.gz").write_bytes(cut)
        result = subprocess.run([tool, str(Path(folder) / "cut.gz"), "--now", NOW], capture_output=True, timeout=60)
        if result.returncode != 1 or not result.stderr:
            failures.append(f"FAIL a cut gzip file: exit {result.returncode}, stderr {result.stderr!r}")
        for index, case in enumerate(CASES):
            failure = run_case(tool, folder, index, case)
            if failure:
                failures.append(failure)
    total = len(CASES) + 1
    for failure in failures:
        print(failure)
    print(f"{total - len(failures)} passed, {len(failures)} failed")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
