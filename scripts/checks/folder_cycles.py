#!/usr/bin/env python3
"""Inside a layer of app/ (app/<layer>/...), includes between folders run one
way: two folders that include each other (a file of A names a header of B and
a file of B one of A) tie into one and are refused. The pairs older code still
holds are listed in folder_cycles_allow.txt beside this script; the list only
shrinks: a new pair fails, and so does a listed pair that no longer includes
each other, until it is taken off.

Usage: folder_cycles.py [--baseline]   (--baseline prints the list the tree needs)
"""
import collections
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ALLOW_FILE = os.path.join(HERE, 'folder_cycles_allow.txt')
INCLUDE = re.compile(r'^[ \t]*#[ \t]*include[ \t]*"(app/[^"]+)"', re.M)


def layer(folder):
    return '/'.join(folder.split('/')[:2])


def mutual_pairs(files, read):
    """{(A, B): (a file of A naming B, a file of B naming A)} for the folders
    of one layer that include each other, A < B."""
    arrows = collections.defaultdict(dict)
    for path in files:
        here = os.path.dirname(path)
        for m in INCLUDE.finditer(read(path)):
            there = os.path.dirname(m.group(1))
            if there != here and layer(there) == layer(here):
                arrows[here].setdefault(there, path)
    pairs = {}
    for a, targets in arrows.items():
        for b, via in targets.items():
            if a < b and a in arrows.get(b, {}):
                pairs[(a, b)] = (via, arrows[b][a])
    return pairs


def self_test():
    tree = {
        'app/x/a/one.cpp': '#include "app/x/b/two.h"\n',
        'app/x/b/two.h': '#include "app/x/a/one.h"\n',
        'app/x/c/three.h': '#include "app/x/a/one.h"\n#include "app/y/d/four.h"\n',
        'app/y/d/four.h': '#include "app/x/c/three.h"\n',
    }
    found = sorted(mutual_pairs(tree, tree.get))
    return [] if found == [('app/x/a', 'app/x/b')] else [f'the probe tree gave {found}']


def main(argv):
    os.chdir(os.path.join(HERE, '..', '..'))
    wrong = self_test()
    if wrong:
        print(f'folder_cycles.py misjudges its probe: {wrong[0]}')
        return 1
    listed = subprocess.run(['git', 'ls-files', '-z', '--', 'app'], capture_output=True, text=True).stdout
    files = [f for f in listed.split('\0') if f.endswith(('.cpp', '.h')) and os.path.isfile(f)]
    pairs = mutual_pairs(files, lambda p: open(p, encoding='utf-8', errors='replace').read())
    if '--baseline' in argv:
        for a, b in sorted(pairs):
            print(f'{a} {b}')
        return 0
    allowed = set()
    if os.path.exists(ALLOW_FILE):
        for line in open(ALLOW_FILE, encoding='utf-8'):
            words = line.split('#', 1)[0].split()
            if words:
                allowed.add(tuple(words))
    failed = False
    for (a, b), (via_a, via_b) in sorted(pairs.items()):
        if (a, b) not in allowed:
            print(f'{via_a}: {a} and {b} include each other (and {via_b}); make the includes run one way')
            failed = True
    for a, b in sorted(allowed - set(pairs)):
        print(f'{a} and {b} no longer include each other: take them off scripts/checks/folder_cycles_allow.txt')
        failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
