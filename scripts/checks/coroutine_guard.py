#!/usr/bin/env python3
"""Coroutines that outlive their owner go through one guard, `LifeGuard`
(app/utils/async/life_guard.h). Fails, with file:line, on:

1. a hand-made liveness flag in app/: `shared_ptr<bool>`, `shared_ptr<const bool>`
   or `weak_ptr<bool>` (a `LifeGuard` member and its `Token` replace it);
2. a hand-made generation counter in app/: `++m_...Generation` or
   `m_...generation++` (a `LifeGuard`'s `begin()` / `supersede()` replace it);
3. a member coroutine of a QObject class (`QCoro::Task<...> Class::method(...)`
   defined out of its class, the class declared with Q_OBJECT) that goes on
   after a `co_await` without the guard: no `guard(...)`, `check()` or token
   `alive()` in its body, while a statement follows an await. A coroutine that
   only ends with its await (`co_return co_await f();`, `co_await f();` last)
   passes.

Files still written the old way are listed in coroutine_guard_allow.txt beside
this script; the list only shrinks: a listed file that passes fails the check
until it is taken off the list.

Usage: coroutine_guard.py [FILE...]  (default: the C++ sources under app/)
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from cpp_source_text import blank_out  # noqa: E402

ALLOW_FILE = os.path.join(HERE, 'coroutine_guard_allow.txt')

FLAG = re.compile(r'\b(?:std::)?(?:shared_ptr\s*<\s*(?:const\s+)?bool\s*>|weak_ptr\s*<\s*(?:const\s+)?bool\s*>)')
COUNTER = re.compile(r'\+\+\s*m_\w*[gG]eneration\b|\bm_\w*[gG]eneration\s*\+\+')
MEMBER_CORO = re.compile(r'^[ \t]*QCoro::Task\s*<.*?>\s*\n?\s*(\w+)::(\w+)\s*\(', re.M)
GUARDED = re.compile(r'\bensureAlive\s*\(|\.\s*guard\s*\(|\bguard\s*\(|\.\s*check\s*\(\s*\)|\.\s*alive\s*\(\s*\)')
QOBJECT_CLASS = re.compile(r'\b(?:class|struct)\s+(?:\w+\s+)?(\w+)\s*(?:final\s*)?:[^;{]*\{[^{}]*?\bQ_OBJECT\b', re.S)


def line_of(text, pos):
    return text.count('\n', 0, pos) + 1


def body_after(text, pos):
    """The body of the function whose parameter list opened just before `pos`."""
    depth = 0
    paren = 1
    i = pos
    while i < len(text):
        c = text[i]
        if c == '(':
            paren += 1
        elif c == ')':
            paren -= 1
        elif c == ';' and paren == 0 and depth == 0:
            return None  # a declaration
        elif c == '{' and paren == 0:
            depth = 1
            start = i
            i += 1
            while i < len(text) and depth:
                if text[i] == '{':
                    depth += 1
                elif text[i] == '}':
                    depth -= 1
                i += 1
            return start, i
        i += 1
    return None


def goes_on_after_an_await(body):
    """Whether any statement follows a statement holding a co_await."""
    for m in re.finditer(r'\bco_await\b', body):
        end = body.find(';', m.end())
        if end < 0:
            continue
        rest = body[end + 1:]
        if re.search(r'[^\s}]', rest):
            return True
    return False


def qobject_classes(files):
    names = set()
    for path in files:
        if not path.endswith('.h'):
            continue
        try:
            text = blank_out(open(path, encoding='utf-8').read())
        except OSError:
            continue
        for m in QOBJECT_CLASS.finditer(text):
            names.add(m.group(1))
    return names


def findings(path, qobjects):
    try:
        raw = open(path, encoding='utf-8').read()
    except (OSError, UnicodeDecodeError) as e:
        return [(path, 0, f'cannot read: {e}')]
    text = blank_out(raw)
    found = []
    for m in FLAG.finditer(text):
        found.append((path, line_of(text, m.start()), 'hand-made liveness flag; use a LifeGuard and its Token'))
    for m in COUNTER.finditer(text):
        found.append((path, line_of(text, m.start()), 'hand-made generation counter; use LifeGuard::begin()'))
    for m in MEMBER_CORO.finditer(text):
        cls, method = m.group(1), m.group(2)
        if cls not in qobjects:
            continue
        span = body_after(text, m.end())
        if not span:
            continue
        body = text[span[0] + 1:span[1] - 1]
        if 'co_await' not in body or GUARDED.search(body) or not goes_on_after_an_await(body):
            continue
        found.append((path, line_of(text, m.start(1)),
                      f'{cls}::{method} goes on after a co_await without its LifeGuard'))
    return found


def main(argv):
    os.chdir(os.path.join(HERE, '..', '..'))
    listed = subprocess.run(['git', 'ls-files', '-z', '--', 'app'], capture_output=True, text=True).stdout
    every = [f for f in listed.split('\0') if f.endswith(('.cpp', '.h')) and os.path.isfile(f)]
    files = argv or every
    qobjects = qobject_classes(every)
    allowed = set()
    if os.path.exists(ALLOW_FILE):
        for line in open(ALLOW_FILE, encoding='utf-8'):
            line = line.split('#', 1)[0].strip()
            if line:
                allowed.add(line)
    problems = []
    failing = set()
    for path in files:
        found = findings(path, qobjects)
        if found:
            failing.add(path)
        if path not in allowed:
            problems.extend(found)
    for path in sorted(allowed):
        if (not argv or path in argv) and os.path.isfile(path) and path not in failing:
            problems.append((path, 0, 'passes now: take it off scripts/checks/coroutine_guard_allow.txt'))
    for path, line, message in problems:
        print(f'{path}:{line}: {message}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
