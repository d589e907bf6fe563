#!/usr/bin/env bash
# Two faults of GCC 12's coroutines, each checked here with file:line.
#
# 1. A capturing lambda or a brace-built temporary created inside a co_await
#    expression, as in `co_await queue.run([v] {...})`,
#    `co_await db.insert({...})` or `co_await ask(Request{.title = t})`, is
#    destroyed twice. Such values are bound to a
#    named local first:
#        auto job = [v] { ... };
#        co_await queue.run(job);
#    Found: every co_await expression in which an argument opens with "{",
#    "[" or a type name and "{" (after "(" or ","), also over several lines.
#
# 2. `co_return` of a member, a dereference or a by-reference capture moves
#    from it: `co_return m_viewId;` hands the value out and leaves the member
#    empty. Return a copy or an explicit move instead:
#        co_return QString(m_viewId);        // a member stays as it was
#        co_return std::move(page.items);    // a local may give its value away
#    Found: a co_return whose whole operand is a member access (`a.b`, `a->b`,
#    `m_x`, `this->x`), a dereference (`*p`) or a subscript. A bare name captured
#    by reference cannot be told from a local here: copy it the same way.
#
# 3. A co_await that runs only on a condition: in a branch of a conditional
#    operator (`auto s = m_s ? m_s : co_await load();`) or on the right of
#    `&&` or `||` (`if (ok && !co_await used(id))`). GCC 12 copies the chosen
#    value bitwise in the first (a shared pointer ends with one reference too
#    few) and resumes a dead frame in the second. Use an if/else instead:
#        std::shared_ptr<S> s = m_s;
#        if (!s)
#            s = co_await load();
#    Found: a "?", "&&" or "||" before a co_await in the same expression (not
#    behind a ",", ";", "=" or brace of its own level).
#
# 4. A range-for over a co_await, `for (const auto &x : co_await list())`,
#    loses a destructor call when its body awaits a call that takes a copy of
#    an element. Bind the range to a named local first.
#
# 5. A conditional operator as the whole operand of a co_await,
#    `co_await (flat ? loadAll() : loadPage())`: GCC 12 destroys the chosen
#    task twice. Await in the branches of an if/else instead.
#    Found: a "?" directly inside the parentheses that follow a co_await.
#
# Comments and literals are ignored.
# Usage: gcc12_coroutines.sh [FILE...]  (default: the project's C++ sources)
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ $# -eq 0 ]; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' 2>/dev/null ||
                       find app engine runner keelson_plugin tests bench fuzz -name '*.cpp' -o -name '*.h')
  set -- "${files[@]}"
fi

exec python3 - "$@" <<'PY'
import re
import sys


sys.path.insert(0, 'scripts/checks')
from cpp_source_text import blank_out  # noqa: E402


OPEN = '([{'
CLOSE = ')]}'


def typed_brace_opens_argument(code, brace):
    """Whether the "{" at `brace` ends a type name that opens an argument, as
    in `f(a, Request{.x = 1})` or `f(ns::List<int>{1, 2})`."""
    i = brace - 1
    while i >= 0 and code[i].isspace():
        i -= 1
    end = i
    while i >= 0 and (code[i].isalnum() or code[i] in '_:<>'):
        i -= 1
    if i == end or not (code[i + 1].isalpha() or code[i + 1] in '_:'):
        return False
    while i >= 0 and code[i].isspace():
        i -= 1
    return i >= 0 and code[i] in '(,'


def findings(path):
    try:
        with open(path, encoding='utf-8', errors='replace') as f:
            code = blank_out(f.read())
    except OSError as e:
        print(f'{path}: cannot read: {e}', file=sys.stderr)
        return [(path, 0, 'unreadable')]
    found = []
    for m in re.finditer(r'\bco_await\b', code):
        depth = 0
        i = m.end()
        last = None  # the last character that is not white space
        while i < len(code):
            c = code[i]
            if c in OPEN:
                if c in '{[' and (last in ('(', ',') or (c == '{' and typed_brace_opens_argument(code, i))):
                    line = code.count('\n', 0, m.start()) + 1
                    at = code.count('\n', 0, i) + 1
                    what = 'a lambda' if c == '[' else 'a braced temporary'
                    where = '' if at == line else f' (line {at})'
                    found.append((path, line, f'co_await expression creates {what} in its call{where}; '
                                              'bind it to a named local first'))
                    break
                depth += 1
            elif c in CLOSE:
                depth -= 1
                if depth < 0:
                    break
            elif c == ';' and depth == 0:
                break
            if not c.isspace():
                last = c
            i += 1
    for m in re.finditer(r'\bco_await\s*\(', code):
        depth = 1
        i = m.end()
        while i < len(code) and depth > 0:
            c = code[i]
            if c in OPEN:
                depth += 1
            elif c in CLOSE:
                depth -= 1
            elif c == '?' and depth == 1:
                line = code.count('\n', 0, m.start()) + 1
                found.append((path, line, 'co_await over a conditional operator destroys its task twice under '
                                          'GCC 12; await in the branches of an if/else'))
                break
            i += 1
    for m in re.finditer(r'\bco_await\b', code):
        depth = 0
        i = m.start() - 1
        while i >= 0:
            c = code[i]
            if c in CLOSE:
                if c == '}' and depth <= 0:
                    break
                depth += 1
            elif c in OPEN:
                if c == '{' and depth <= 0:
                    break
                depth -= 1
            elif c in ';,' and depth <= 0:
                break
            elif c == '=' and depth <= 0 and code[i - 1] not in '=!<>' and code[i + 1] != '=':
                break
            elif depth <= 0 and (c == '?' or (c in '&|' and code[i - 1] == c)):
                line = code.count('\n', 0, m.start()) + 1
                what = 'a conditional operator' if c == '?' else f'the right of "{c}{c}"'
                found.append((path, line, f'co_await on {what} is miscompiled by GCC 12; use if/else'))
                break
            i -= 1
    for m in re.finditer(r'\bfor\s*\(', code):
        depth = 0
        colon = None
        i = m.end()
        while i < len(code):
            c = code[i]
            if c in OPEN:
                depth += 1
            elif c in CLOSE:
                if depth == 0:
                    break
                depth -= 1
            elif c == ';' and depth == 0:
                break
            elif c == ':' and depth == 0 and code[i + 1] != ':' and code[i - 1] != ':':
                colon = i
            i += 1
        if colon is not None and re.search(r'\bco_await\b', code[colon:i]):
            line = code.count('\n', 0, m.start()) + 1
            found.append((path, line, 'range-for over a co_await loses a destructor under GCC 12; '
                                      'bind the range to a named local first'))
    for m in re.finditer(r'\bco_return\b', code):
        end = code.find(';', m.end())
        operand = ' '.join(code[m.end():end].split()) if end >= 0 else ''
        if LVALUE.fullmatch(operand) and (operand.startswith(('*', 'this')) or MEMBERISH.search(operand)):
            line = code.count('\n', 0, m.start()) + 1
            found.append((path, line, f'co_return {operand} moves from it under GCC 12; '
                                      'return a copy (T(x)) or std::move(x) of a local'))
    return found


# A name, optionally behind "*" or "this->", followed by member accesses and
# subscripts: an lvalue that is not (only) a local variable.
LVALUE = re.compile(r'(\*\s*)?(this\s*->\s*)?[A-Za-z_]\w*(\s*\[[^\]]*\]|\s*(\.|->)\s*[A-Za-z_]\w*)*')
MEMBERISH = re.compile(r'(^m_\w|\.|->|\[)')

problems = []
for path in sys.argv[1:]:
    problems.extend(findings(path))
for path, line, message in problems:
    print(f'{path}:{line}: {message}')
sys.exit(1 if problems else 0)
PY
