"""What the checks with a baseline that only shrinks share: the list of what
is over the line today, one `key figure` per line (a figure `a/b` counts by
`a`), read and judged against what the tree holds now. Imported by
class_size.py and notify_sections.py; not a check itself.
"""
import os


def read(path):
    """The recorded figure of every key in the baseline at `path`."""
    recorded = {}
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            for line in f:
                line = line.strip()
                if line and not line.startswith("#"):
                    key, figure = line.split()
                    recorded[key] = int(figure.split("/")[0])
    return recorded


def judge(found, recorded, script, over, grew):
    """The failures of the tree's figures `found` (key -> figure over the
    line) against `recorded`: a key not listed (`over(key)` says why), a
    figure that grew (`grew(key, was)`), and one that went down without the
    list following (run `script` with --update)."""
    failures = []
    for key in sorted(found):
        if key not in recorded:
            failures.append(f"{key}: {over(key)}")
        elif found[key] > recorded[key]:
            failures.append(f"{key}: {grew(key, recorded[key])}")
    for key, figure in sorted(recorded.items()):
        if found.get(key, 0) < figure:
            failures.append(f"{key}: better than recorded ({figure}); run scripts/checks/{script} --update")
    return failures
