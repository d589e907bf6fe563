#!/usr/bin/env python3
"""Process-wide state check: no variable of static or thread storage in app/
may change after it is made, outside the logger, the clock, the crash
reporter and the termination signal's socket pair, which a signal handler can
reach only as process-wide state (ALLOWED below). State that lives across screens belongs to the object
that owns it (the player, the root navigation, the artwork images, AppContext),
so that it ends with its owner and one test cannot see another's.

Found, after comments, string and character literals and preprocessor lines
are removed:
  1. in a function body, a declaration that starts with `static` or
     `thread_local`;
  2. at namespace scope (named, anonymous or none), a variable declaration:
     a statement with a top-level `=` before its first top-level `(`, or one
     with neither `(` nor `=` (`QHash<int, int> seen;`, `Foo foo{...}`);
  3. in a class body, a `static` data member (a `static` declaration with
     no top-level `(` before its first top-level `=`);
  4. Q_GLOBAL_STATIC / Q_GLOBAL_STATIC_WITH_ARGS whose type does not start
     with `const`;
unless the declaration is `constexpr`, or `const` with no top-level `*`
after its `const` (`static const char *names[]` is a table whose pointers may
be changed: write `static const char *const names[]` or use constexpr).
`extern` declarations are skipped: the definition is checked where it is.
A namespace-scope variable made by parentheses alone (`Foo foo(1);`) reads as
a function declaration here: write it with `=` or braces.

The places not yet moved into their owners are listed in
mutable_statics_baseline.txt beside this script ("<file>: <declaration>", the
declaration as printed here, without its line): a listed place passes, a new
one fails, and a listed place that is gone fails until its line is removed, so
the list only shrinks.

Usage: mutable_statics.py [FILE...]   (default: the C++ sources under app/,
                                       against the baseline)
"""
import os
import re
import subprocess
import sys

ALLOWED = (
    "app/utils/logging/app_logger.",
    "app/utils/clock.",
    "app/utils/logging/crash_reporter.",
    "app/services/platform/termination_request.",
)
EXTENSIONS = (".cpp", ".h")
BASELINE = "scripts/checks/mutable_statics_baseline.txt"

TOKEN = re.compile(r"[A-Za-z_]\w*|::|->|\d[\w.']*|\S")
SKIP_FIRST = {
    "using", "typedef", "namespace", "class", "struct", "union", "enum", "friend", "extern",
    "static_assert", "return", "template", "concept", "operator",
}


def strip(text):
    """The text with comments, literals and preprocessor lines blanked, lines kept."""
    out = []
    i, n = 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c in " \t":
            out.append(c)
            i += 1
            continue
        if line_start and c == "#":
            while i < n:
                j = text.find("\n", i)
                if j < 0:
                    i = n
                    break
                cont = text[i:j].rstrip().endswith("\\")
                out.append("\n")
                i = j + 1
                if not cont:
                    break
            continue
        line_start = False
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j) or " ")
            i = j
            continue
        m = re.match(r'(?:u8|u|U|L)?R"([^(\s]*)\(', text[i:i + 40])
        if m and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            end = text.find(")" + m.group(1) + '"', i)
            end = n if end < 0 else end + len(m.group(1)) + 2
            out.append('""' + "\n" * text.count("\n", i, end))
            i = end
            continue
        if c in "\"'":
            start = i
            while start > 0 and (text[start - 1].isalnum() or text[start - 1] == "_"):
                start -= 1
            if c == "'" and start < i and text[start].isdigit():  # a digit separator
                out.append(c)
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
            continue
        if c == "\n":
            line_start = True
        out.append(c)
        i += 1
    return "".join(out)


def top_level(tokens):
    """The tokens outside (), [], {} and <> with their index."""
    depth = 0
    angle = 0
    for i, t in enumerate(tokens):
        if t in "([{":
            if depth == 0 and angle == 0:
                yield i, t
            depth += 1
        elif t in ")]}":
            depth -= 1
        elif depth == 0 and t == "<" and i > 0 and re.match(r"[A-Za-z_]", tokens[i - 1]) \
                and tokens[i - 1] != "operator":
            angle += 1
        elif depth == 0 and t == ">" and angle > 0:
            angle -= 1
        elif depth == 0 and angle == 0:
            yield i, t


def is_immutable(tokens):
    specs = []
    for _, t in top_level(tokens):
        if t in ("=", "{", "(", "[", ";"):
            break
        specs.append(t)
    if "constexpr" in specs:
        return True
    if "const" not in specs:
        return False
    last_const = len(specs) - 1 - specs[::-1].index("const")
    return "*" not in specs[last_const + 1:]


def strip_macros(tokens):
    """Drops leading attribute-like macros (Q_OBJECT, Q_PROPERTY(...), [[...]])."""
    i = 0
    while i < len(tokens):
        t = tokens[i]
        if re.fullmatch(r"[A-Z][A-Z0-9_]*[A-Z0-9]", t) and t not in ("Q_GLOBAL_STATIC", "Q_GLOBAL_STATIC_WITH_ARGS"):
            i += 1
            if i < len(tokens) and tokens[i] == "(":
                depth = 0
                while i < len(tokens):
                    depth += tokens[i] == "("
                    depth -= tokens[i] == ")"
                    i += 1
                    if depth == 0:
                        break
            continue
        if t == "[" and i + 1 < len(tokens) and tokens[i + 1] == "[":
            j = i
            while j + 1 < len(tokens) and not (tokens[j] == "]" and tokens[j + 1] == "]"):
                j += 1
            i = j + 2
            continue
        break
    return tokens[i:]


def judge(kind, tokens):
    """What is wrong with the statement `tokens` in a scope of `kind`, or None."""
    tokens = strip_macros(tokens)
    if not tokens:
        return None
    if tokens[0] in ("Q_GLOBAL_STATIC", "Q_GLOBAL_STATIC_WITH_ARGS"):
        return None if len(tokens) > 2 and tokens[2] == "const" else "a Q_GLOBAL_STATIC of a type that is not const"
    if kind == "function":
        if tokens[0] not in ("static", "thread_local"):
            return None
        return None if is_immutable(tokens) else "a mutable static in a function"
    if tokens[0] in SKIP_FIRST or tokens[0] in ("inline", "static") and len(tokens) > 1 and tokens[1] in SKIP_FIRST:
        return None
    if kind == "class" and "static" not in tokens[:3]:
        return None
    first_paren = first_equal = None
    for i, t in top_level(tokens):
        if t == "(" and first_paren is None:
            first_paren = i
        if t == "=" and first_equal is None:
            first_equal = i
        if t == "operator":
            return None
    if first_paren is not None and (first_equal is None or first_paren < first_equal):
        return None  # a function
    if len(tokens) < 2 or tokens[-1] == ":":
        return None
    if is_immutable(tokens):
        return None
    return "a mutable static data member" if kind == "class" else "a mutable variable at file scope"


def scan(path, text):
    found = []
    tokens = []  # (token, line)
    for number, line in enumerate(strip(text).split("\n"), 1):
        line = re.sub(r"\b(public|private|protected|signals|Q_SIGNALS)(\s+(slots|Q_SLOTS))?\s*:(?!:)", " ; ", line)
        for m in TOKEN.finditer(line):
            tokens.append((m.group(0), number))
    # scope stack: (kind, saved statement, saved paren depth, saved evaluated flag)
    stack = []
    kind = "namespace"
    statement = []
    parens = 0
    evaluated = False

    def evaluate():
        words = [t for t, _ in statement]
        problem = judge(kind, words)
        if problem:
            found.append((statement[0][1], problem, " ".join(words)))

    for token, line in tokens:
        if token in "([":
            parens += 1
        elif token in ")]":
            parens -= 1
        if token == "{":
            words = strip_macros([t for t, _ in statement])
            head = " ".join(words)
            if kind == "function" or (parens > 0):
                new_kind = "function"
            elif re.match(r"^(inline\s+)?namespace\b", head) or head.startswith("extern"):
                new_kind = "namespace"
            elif re.search(r"\b(enum)\b", head):
                new_kind = "other"
            elif re.search(r"\b(class|struct|union)\b", head) and "=" not in words and "(" not in words:
                new_kind = "class"
            elif ")" in words or words[-1:] in (["]"], ["mutable"]) or "->" in words:
                new_kind = "function"
            else:
                new_kind = "other"  # a brace initialiser
            if not evaluated and new_kind != "namespace" and new_kind != "class" and kind != "other":
                evaluate()
            # After a function or namespace body the statement has ended; after
            # a class body, a lambda or an initialiser it goes on.
            keep = new_kind not in ("namespace", "function") or kind == "function" or parens > 0
            stack.append((kind, statement if keep else [], parens if keep else 0, keep))
            kind = "function" if kind == "function" else new_kind
            statement, parens, evaluated = [], 0, False
            continue
        if token == "}":
            if not stack:
                continue
            kind, statement, parens, evaluated = stack.pop()
            continue
        if token == ";" and parens == 0:
            if not evaluated and kind != "other":
                evaluate()
            statement, evaluated = [], False
            continue
        statement.append((token, line))
        # Q_GLOBAL_STATIC(...) needs no semicolon: it ends with its parenthesis.
        if token == ")" and parens == 0 and statement[0][0] in ("Q_GLOBAL_STATIC", "Q_GLOBAL_STATIC_WITH_ARGS"):
            if not evaluated:
                evaluate()
            statement, evaluated = [], False
    return [(path, line, problem, words) for line, problem, words in found]


def main():
    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True, check=True)
    os.chdir(top.stdout.strip())
    files = sys.argv[1:]
    baseline = set()
    if not files:
        listed = subprocess.run(["git", "ls-files", "-z", "app"], capture_output=True, text=True, check=True).stdout
        files = [f for f in listed.split("\0") if f.endswith(EXTENSIONS) and os.path.isfile(f)]
        with open(BASELINE, encoding="utf-8") as f:
            baseline = {line.rstrip("\n") for line in f if line.strip() and not line.startswith("#")}
    found = []
    for path in files:
        if path.startswith(ALLOWED):
            continue
        with open(path, encoding="utf-8") as f:
            found.extend(scan(path, f.read()))
    failures = []
    seen = set()
    for path, line, problem, words in found:
        key = f"{path}: {words}"
        seen.add(key)
        if key in baseline:
            continue
        shown = words if len(words) < 110 else words[:107] + "..."
        failures.append(f"{path}:{line}: {problem}: {shown}")
    gone = sorted(baseline - seen)
    for key in gone:
        failures.append(f"{BASELINE}: no longer found, remove its line: {key}")
    for failure in failures:
        print(failure)
    if failures:
        print(f"mutable_statics: {len(failures)} place(s); move process-wide state into the object that owns it "
              "(the header of scripts/checks/mutable_statics.py gives the rule)", file=sys.stderr)
        return 1
    if baseline:
        print(f"mutable_statics: {len(baseline)} listed place(s) still to move")
    return 0


if __name__ == "__main__":
    sys.exit(main())
