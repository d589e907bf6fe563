#!/usr/bin/env python3
"""Inside one build layer of app/, includes between folders run one way.

A layer is an object library over whole folders, declared by the
`zorvan_app_layer(<name> FOLDERS ... LOOSE ... BELOW ...)` calls of
app/CMakeLists.txt; its folders and their subfolders are its own (a LOOSE
folder lends it only the files lying directly in it). The compiler keeps an
include from pointing to a layer above; inside a layer it sees every folder,
so this check keeps the order there: two folders of one layer (each folder
holding C++ counts, parent and subfolder alike, whatever top folder of app/
it lies in) that include each other (a file of A names a header of B and a
file of B one of A) tie into one and are refused. The pairs older code still
holds are listed in folder_cycles_allow.txt beside this script as `<layer>
<folder> <folder>`; the list only shrinks: a new pair fails, and so does a
listed pair that no longer includes each other, until it is taken off.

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
LAYER_CALL = re.compile(r'^[ \t]*zorvan_app_layer\(([^)]*)\)', re.M)


def read_layers(cmake_text):
    """[(layer, folders, loose)] from the text of app/CMakeLists.txt, folders
    as paths below the tree's root ("app/media")."""
    layers = []
    for m in LAYER_CALL.finditer(cmake_text):
        words = [w for line in m.group(1).splitlines() for w in line.split('#', 1)[0].split()]
        name, part = words[0], None
        found = {'FOLDERS': [], 'LOOSE': [], 'BELOW': []}
        for word in words[1:]:
            if word in found:
                part = word
            elif part:
                found[part].append('app/' + word.rstrip('/'))
        layers.append((name, found['FOLDERS'], found['LOOSE']))
    return layers


def layer_of(folder, layers):
    """The layer a folder's files belong to: the one of the deepest FOLDERS
    entry holding it, or of a LOOSE entry naming it; None outside every layer."""
    best, depth = None, -1
    for name, folders, loose in layers:
        for root in folders:
            if (folder == root or folder.startswith(root + '/')) and root.count('/') > depth:
                best, depth = name, root.count('/')
        if folder in loose and folder.count('/') > depth:
            best, depth = name, folder.count('/')
    return best


def arrows_by_layer(files, read, layers):
    """{layer: {folder: {folder it includes: a file naming it}}}."""
    arrows = collections.defaultdict(lambda: collections.defaultdict(dict))
    for path in files:
        here = os.path.dirname(path)
        home = layer_of(here, layers)
        if home is None:
            continue
        for m in INCLUDE.finditer(read(path)):
            there = os.path.dirname(m.group(1))
            if there != here and layer_of(there, layers) == home:
                arrows[home][here].setdefault(there, path)
    return arrows


def mutual_pairs(files, read, layers):
    """{(layer, A, B): (a file of A naming B, a file of B naming A)} for the
    folders of one layer that include each other, A < B."""
    pairs = {}
    for name, graph in arrows_by_layer(files, read, layers).items():
        for a, targets in graph.items():
            for b, via in targets.items():
                if a < b and a in graph.get(b, {}):
                    pairs[(name, a, b)] = (via, graph[b][a])
    return pairs


def self_test():
    layers = read_layers('zorvan_app_layer(low FOLDERS x  # the values\n  LOOSE w BELOW core)\n'
                         'zorvan_app_layer(high FOLDERS y w/z BELOW low)\n')
    tree = {
        # In one layer across two top folders: x and w (loose) name each other.
        'app/x/a/one.cpp': '#include "app/w/five.h"\n',
        'app/w/five.h': '#include "app/x/a/one.h"\n',
        # A folder and its subfolder of one layer.
        'app/x/two.h': '#include "app/x/c/three.h"\n',
        'app/x/c/three.h': '#include "app/x/four.h"\n',
        # A folder and its subfolder of another layer, one way only.
        'app/y/six.h': '#include "app/y/e/seven.h"\n',
        'app/y/e/seven.h': '#include "app/low.h"\n',
        # w/z is high's own: its includes of w (low) and y run between layers.
        'app/w/z/eight.h': '#include "app/w/five.h"\n#include "app/y/six.h"\n',
        'app/y/nine.h': '#include "app/w/z/eight.h"\n',
    }
    want = {('low', 'app/w', 'app/x/a'), ('low', 'app/x', 'app/x/c'), ('high', 'app/w/z', 'app/y')}
    found = set(mutual_pairs(tree, tree.get, layers))
    return [] if found == want else [f'the probe tree gave {sorted(found)}']


def main(argv):
    os.chdir(os.path.join(HERE, '..', '..'))
    wrong = self_test()
    if wrong:
        print(f'folder_cycles.py misjudges its probe: {wrong[0]}')
        return 1
    layers = read_layers(open('app/CMakeLists.txt', encoding='utf-8').read())
    listed = subprocess.run(['git', 'ls-files', '-z', '--', 'app'], capture_output=True, text=True).stdout
    files = [f for f in listed.split('\0') if f.endswith(('.cpp', '.h')) and os.path.isfile(f)]
    pairs = mutual_pairs(files, lambda p: open(p, encoding='utf-8', errors='replace').read(), layers)
    if '--baseline' in argv:
        for pair in sorted(pairs):
            print(' '.join(pair))
        return 0
    allowed = set()
    if os.path.exists(ALLOW_FILE):
        for line in open(ALLOW_FILE, encoding='utf-8'):
            words = line.split('#', 1)[0].split()
            if words:
                allowed.add(tuple(words))
    failed = False
    for (name, a, b), (via_a, via_b) in sorted(pairs.items()):
        if (name, a, b) not in allowed:
            print(f'{via_a}: {a} and {b} of layer {name} include each other (and {via_b}); '
                  'make the includes run one way')
            failed = True
    for name, a, b in sorted(allowed - set(pairs)):
        print(f'{a} and {b} of layer {name} no longer include each other: take them off '
              'scripts/checks/folder_cycles_allow.txt')
        failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
