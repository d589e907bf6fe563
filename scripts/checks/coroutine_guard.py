#!/usr/bin/env python3
"""Coroutines that outlive their owner go through one guard, `LifeGuard`
(app/utils/async/life_guard.h). Fails, with file:line, on:

1. a hand-made liveness flag in app/: `shared_ptr<bool>`, `shared_ptr<const bool>`
   or `weak_ptr<bool>` (a `LifeGuard` member and its `Token` replace it);
2. a hand-made request counter in app/: a member that is counted up
   (`++m_x`, `m_x++`, `m_x[k]++`) and compared with `==` / `!=` in the same
   file with a number it handed out, whatever its name, or one named for a
   request's number (`...Generation`, `...Epoch`, `...RequestId`) however it
   is compared (a `LifeGuard`'s `begin()` / `supersede()` replace it); a
   counter only carried in data (a wire sequence) is not compared and passes;
3. an await in a member coroutine of a QObject class (`QCoro::Task<...>
   Class::method(...)` defined out of its class, the class declared with
   Q_OBJECT) that is not under the guard. An await is under the guard when it
   awaits through one (`co_await token.guard(f())`), or it ends the coroutine
   (`co_return co_await f();`, `co_await f();` last, or followed only by a
   `co_return` of a local or a constant) without touching a member, or the
   statement right after it checks a token (`alive()`, `check()`,
   `ensureAlive(`) before anything else runs. An await that ends a lambda's
   body ends that coroutine; one that ends a try block is under the guard
   when every handler checks a token before touching the owner (it may keep,
   log, return or rethrow the failure first) and the statement after the
   handlers checks one too. A local predicate that checks a token (`auto
   shown = [life] { return life.alive() && ...; };`) checks it where called. Writing a member in the
   awaiting statement itself (`m_b = co_await fetch();`) is not under the guard.

Findings still written the old way are listed in coroutine_guard_allow.txt
beside this script, one `path key count` per line (the key a function, a
counter's name or `flag`); the list only shrinks: more findings than listed
fail, and so do fewer, until the count is lowered.
COROUTINE_GUARD_BASELINE=1 prints the list the tree would need. Before the
scan the check runs itself on two probes, one guarded and one not, and fails
when it misjudges either, and on a probe of the shapes a member may take
(a `final` class, a member defined in its class, a trailing return type, a
member's call holding the await, lambda coroutines in members that are no
coroutines themselves).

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
# The guard's own request numbers.
GUARD_ITSELF = 'app/utils/async/life_guard.h'

FLAG = re.compile(r'\b(?:std::)?(?:shared_ptr\s*<\s*(?:const\s+)?bool\s*>|weak_ptr\s*<\s*(?:const\s+)?bool\s*>)')
# Words that only name a request's number.
REQUEST_WORD = re.compile(r'(?:[gG]eneration|[eE]poch|RequestId)s?$')
COUNTED = re.compile(r'\+\+\s*(m_\w+)\b|\b(m_\w+)\s*(?:\[[^\]\n]*\])?\s*\+\+')
GUARDED = re.compile(r'\bensureAlive\s*\(|\.\s*guard\s*\(|\bguard\s*\(|\.\s*check\s*\(\s*\)|\.\s*alive\s*\(\s*\)')
# A QObject class's head: an export macro may stand before the name and
# `final` after it (`class APP_EXPORT Name final : public QObject { Q_OBJECT`).
QOBJECT_CLASS = re.compile(
    r'\b(?:class|struct)\s+(?:\w+\s+)?(?!final\b)(\w+)\s*(?:\bfinal\s*)?:[^;{]*\{[^{}]*?\bQ_OBJECT\b', re.S)
# A member defined out of its class, any return type (a trailing one too):
# the definition starts its line, the return type may stand on the line before.
MEMBER_DEFINITION = re.compile(r'^(?:[A-Za-z_][\w:<>,*&\s]*?[\s*&>])?(\w+)::(~?\w+)\s*\(', re.M)


def line_of(text, pos):
    return text.count('\n', 0, pos) + 1


def body_after(text, pos):
    """The body of the function whose parameter list opened just before `pos`
    (a constructor's initialiser list skipped)."""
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
        elif c == ':' and paren == 0 and text[i + 1:i + 2] != ':' and text[i - 1] != ':':
            i = skip_initialisers(text, i + 1)
            continue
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


def skip_initialisers(text, i):
    """Past a constructor's initialiser list (`m_a(x), m_b{y}`) starting at `i`:
    where its body's brace stands."""
    while True:
        m = re.match(r'\s*[\w:<>]+\s*', text[i:])
        if not m or i + m.end() >= len(text) or text[i + m.end()] not in '({':
            return i
        i += m.end()
        i = skip_balanced(text, i, text[i], ')' if text[i] == '(' else '}')
        m = re.match(r'\s*,', text[i:])
        if not m:
            return i
        i += m.end()


GUARDED_OPERAND = re.compile(r'\s*(?:\(\s*)*(?:[\w:]+\s*(?:\.|->)\s*)*guard\s*\(')
TOKEN_CHECK = re.compile(r'\.\s*alive\s*\(\s*\)|\.\s*check\s*\(\s*\)|\bensureAlive\s*\(|\bguard\s*\(')
MEMBER_WRITE = re.compile(r'\bthis\s*->|\bm_\w+\s*(?:(?:\.|->)\s*\w+\s*|\[[^\]]*\]\s*)*(?:[-+*/|&^]?=(?!=)|<<=|>>=)')
# A return of a local or a constant (a member's is not: `co_return m_x;` reads the owner).
PLAIN_RETURN = re.compile(r'co_return\s*(?:std::move\s*\(\s*(?!m_|this\b)\w+\s*\)|(?!m_|this\b)\w+|\{\s*\}|-?\d+)?\s*;')


def statement_end(body, pos):
    """Where the statement holding `pos` ends: the `;` or the block's `{`
    outside parentheses and braces of its own."""
    paren = brace = 0
    i = pos
    while i < len(body):
        c = body[i]
        if c in '([':
            paren += 1
        elif c in ')]':
            paren -= 1
        elif c == '{':
            if paren <= 0 and brace == 0 and re.search(r'(?:\)|\belse|\bdo|\btry)\s*$', body[:i]):
                return i
            brace += 1
        elif c == '}':
            if brace == 0:
                return i - 1  # the block closes: the statement ended
            brace -= 1
        elif c == ';' and brace == 0 and paren <= 0:
            return i
        i += 1
    return len(body)


def statement_start(body, pos):
    i = pos
    while i > 0 and body[i - 1] not in ';{}':
        i -= 1
    return i


def skip_balanced(text, i, open_, close):
    depth = 0
    while i < len(text):
        if text[i] == open_:
            depth += 1
        elif text[i] == close:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return len(text)


def skip_statement(text, i):
    """Where the statement (a block, an if with its else, a loop, a simple
    statement) starting at `i` ends."""
    while i < len(text) and text[i].isspace():
        i += 1
    if i >= len(text):
        return i
    if text[i] == '{':
        return skip_balanced(text, i, '{', '}')
    m = re.match(r'(if|for|while|switch)\b\s*(?:constexpr\s*)?', text[i:])
    if m:
        i = skip_balanced(text, i + m.end(), '(', ')')
        i = skip_statement(text, i)
        if m.group(1) == 'if':
            e = re.match(r'\s*else\b', text[i:])
            if e:
                i = skip_statement(text, i + e.end())
        return i
    return statement_end(text, i) + 1


LAMBDA_HEAD = re.compile(r'(?:\]|\)|->\s*[\w:<>,\s*&]+|\bmutable|\bnoexcept)\s*$')


def ends_lambda(body, start, end):
    """Whether the statement from `start` to `end` is the last of a lambda's
    body: its block opens after a lambda's head (`](...)`, `-> Task<T>`,
    `mutable`) and closes right after it. The await then ends that coroutine."""
    if not re.match(r'\s*\}\s*[;),(]', body[end + 1:]):
        return False
    depth = 0
    i = start - 1
    while i >= 0:
        if body[i] == '}':
            depth += 1
        elif body[i] == '{':
            if depth == 0:
                return bool(LAMBDA_HEAD.search(body[:i]))
            depth -= 1
        i -= 1
    return False


def enclosing_brace(body, pos):
    """The offset of the innermost `{` still open at `pos`, -1 when none is."""
    depth = 0
    for i in range(pos - 1, -1, -1):
        if body[i] == '}':
            depth += 1
        elif body[i] == '{':
            if depth == 0:
                return i
            depth -= 1
    return -1


def next_statement(body, pos):
    """The statement that runs after the one ending at `pos`: the branches an
    else chain would not run are skipped."""
    rest = body[pos:]
    while True:
        stripped = rest.lstrip(' \t\n}')
        m = re.match(r'else\b', stripped)
        if not m:
            break
        rest = stripped[skip_statement(stripped, m.end()):]
    stripped = stripped.lstrip(' \t\n{')
    return stripped[:statement_end(stripped, 0) + 1] if stripped else ''


# What a catch handler may do before it checks a token: keep the failure in a
# local, log it, return or rethrow.
HARMLESS_IN_HANDLER = re.compile(
    r'(?:const\s+)?(?:(?:std::)?exception_ptr\s+)?(?!m_)\w+\s*=\s*std::current_exception\s*\(\s*\)\s*;'
    r'|(?:appLogger|qC(?:Debug|Info|Warning|Critical))\s*\('
    r'|throw\s*;')


def handler_checks_first(handler, checks=TOKEN_CHECK):
    """Whether a catch handler's body checks a token before it touches its
    owner (or only keeps, logs, returns or rethrows the failure)."""
    i = 0
    while True:
        rest = handler[i:].lstrip()
        if not rest:
            return True
        at = len(handler) - len(rest)
        end = statement_end(handler, at)
        statement = handler[at:end + 1].strip()
        if checks.search(statement) or PLAIN_RETURN.match(statement):
            return True
        if not HARMLESS_IN_HANDLER.match(statement):
            return False
        i = end + 1


def after_try_block(body, end, checks=TOKEN_CHECK):
    """For an await that ends a try block at `end`: the offset after the last
    of its handlers and whether every handler checks a token first; None when
    no handler follows."""
    m = re.match(r'\s*\}\s*(?=catch\b)', body[end + 1:])
    if not m:
        return None
    i = end + 1 + m.end()
    every = True
    while True:
        c = re.match(r'catch\s*', body[i:])
        if not c:
            return i, every
        i = skip_balanced(body, i + c.end(), '(', ')')
        open_ = body.find('{', i)
        if open_ < 0:
            return len(body), False
        close = skip_balanced(body, open_, '{', '}')
        every = every and handler_checks_first(body[open_ + 1:close - 1], checks)
        i = close
        i += len(body[i:]) - len(body[i:].lstrip())


# A local predicate over a token: `auto shown = [this, life] { return life.alive() && isMounted(); };`
LOCAL_PREDICATE = re.compile(r'\bauto\s+(\w+)\s*=\s*\[[^\]]*\]\s*(?:\(\s*\))?\s*(?:->\s*bool\s*)?\{([^{}]*)\}\s*;')


def token_check_of(body):
    """The token check pattern of one body: the guard's own words, and the
    calls of the body's local predicates that check a token."""
    names = [m.group(1) for m in LOCAL_PREDICATE.finditer(body) if TOKEN_CHECK.search(m.group(2))]
    if not names:
        return TOKEN_CHECK
    return re.compile(TOKEN_CHECK.pattern + '|' + '|'.join(r'\b' + n + r'\s*\(\s*\)' for n in names))


MEMBER_USE = re.compile(r'\bm_\w+|\bthis\b')
# The member a call or subscript opened before an await belongs to: `m_items.append(`, `this->take(`, `m_x[`.
MEMBER_CALLEE = re.compile(r'(?:\bm_\w+|\bthis)(?:\s*(?:\.|->)\s*~?\w+)*\s*(?:<[^<>;]*>\s*)?$')


def operand_end(body, i):
    """Where the operand of the await whose keyword ends at `i` ends: a
    postfix expression (names, `::`, `.`, `->`, calls, subscripts)."""
    while i < len(body):
        m = re.match(r'\s*(?:::|\.|->)?\s*~?\w+(?:\s*<[^<>;(){}]*>)?', body[i:])
        if m and m.end():
            i += m.end()
        j = i + len(body[i:]) - len(body[i:].lstrip())
        if j < len(body) and body[j] in '([{':
            i = skip_balanced(body, j, body[j], {'(': ')', '[': ']', '{': '}'}[body[j]])
            continue
        if re.match(r'\s*(?:\.|->|::)', body[i:]):
            continue
        return i


def touches_member_around(body, start, keyword_end, end):
    """Whether the statement of an await reads its owner once the await has
    resumed: a member's call or subscript holds the await
    (`m_items.append(co_await f())`, `co_return m_x.value(co_await f())`), or a
    member stands after the awaited expression (`co_await f() + m_x`)."""
    before = body[start:keyword_end]
    depth = 0
    for i in range(len(before) - 1, -1, -1):
        c = before[i]
        if c in ')]}':
            depth += 1
        elif c in '([{':
            if depth:
                depth -= 1
            elif MEMBER_CALLEE.search(before[:i]):
                return True
    return bool(MEMBER_USE.search(body[operand_end(body, keyword_end):end + 1]))


LAMBDA_INTRO = re.compile(r'\[([^\[\]]*)\]\s*(?:\(([^()]*(?:\([^()]*\)[^()]*)*)\))?\s*(?:mutable\s*)?(?:noexcept\s*)?'
                          r'(?:->\s*[\w:<>,\s*&]+)?$')
# What lets a lambda reach its owner: `this`, a default capture, a `self`.
REACHES_OWNER = re.compile(r'\bthis\b|^\s*[&=]\s*(?:,|$)|\bself\b')


def in_lambda_apart(body, pos, owner):
    """Whether the await at `pos` belongs to a lambda that cannot reach its
    owner: it captures neither `this`, nor by default, nor a `self`, and takes
    no `self` nor an `owner` among its parameters (a cleanup of a value it
    was handed)."""
    i = enclosing_brace(body, pos)
    while i >= 0:
        head = body[max(0, i - 400):i].rstrip()
        m = LAMBDA_INTRO.search(head) if LAMBDA_HEAD.search(head) else None
        if m:  # a lambda's body (an `if (...)` block is none)
            captures, params = m.group(1), m.group(2) or ''
            if REACHES_OWNER.search(captures) or re.search(r'\bself\b|\b' + owner + r'\b', params):
                return False
            return True
        i = enclosing_brace(body, i)
    return False


def unguarded_awaits(body, owner='this'):
    """The offsets of the awaits in `body` that are not under the guard."""
    found = []
    checks = token_check_of(body)
    for m in re.finditer(r'\bco_await\b', body):
        if GUARDED_OPERAND.match(body, m.end()):
            continue
        if in_lambda_apart(body, m.start(), owner):
            continue
        start = statement_start(body, m.start())
        end = statement_end(body, m.end())
        if MEMBER_WRITE.search(body[start:m.start()]) or touches_member_around(body, start, m.end(), end):
            found.append(m.start())
            continue
        if ends_lambda(body, start, end):
            continue
        handlers = after_try_block(body, end, checks)
        if handlers:
            after_at, every = handlers
            if not every:
                found.append(m.start())
                continue
            if ends_lambda(body, enclosing_brace(body, start), after_at - 1):
                continue  # the try statement ends a lambda's body
            after = next_statement(body, after_at)
        else:
            after = next_statement(body, end + 1)
        if not after.strip() or PLAIN_RETURN.match(after.strip()):
            continue
        if checks.search(after):
            continue
        found.append(m.start())
    return found


def counters(text):
    """The members in `text` that hand out request numbers: counted up, their
    number taken (`n = ++m_x`, or `n = m_x` beside a `++m_x`) and later
    compared with such a number (`n != m_x`). A depth or a count compared with
    a constant is not one."""
    names = {m.group(1) or m.group(2) for m in COUNTED.finditer(text)}
    found = []
    for n in sorted(names):
        key = r'\b' + n + r'\b(?:\s*\[[^\]\n]*\])?'
        taken = re.search(r'(?:=|\breturn|\(|,)\s*\+\+\s*' + key, text) or \
            re.search(r'\b\w+\s*(?:\{|=)\s*' + key + r'\s*[;}]', text)
        compared = re.search(r'\b[A-Za-z_][\w.>-]*\s*[!=]=\s*' + key, text) or \
            re.search(key + r'\s*[!=]=\s*[A-Za-z_]', text)
        if (taken and compared) or REQUEST_WORD.search(n):
            found.append(n)
    return found


def qobject_names(text):
    """The QObject classes the blanked `text` declares."""
    return {m.group(1) for m in QOBJECT_CLASS.finditer(text)}


def qobject_classes(files):
    names = set()
    for path in files:
        if not path.endswith('.h'):
            continue
        try:
            names |= qobject_names(blank_out(open(path, encoding='utf-8').read()))
        except OSError:
            continue
    return names


def inline_members(text):
    """(class, method, body start, body end) for each member defined inside
    the body of a QObject class in `text`: a brace at the class's own depth
    after a parameter list, not closed by a `;` (an initialiser is)."""
    found = []
    for m in QOBJECT_CLASS.finditer(text):
        cls = m.group(1)
        open_ = text.rfind('{', 0, m.end())
        close = skip_balanced(text, open_, '{', '}')
        i = open_ + 1
        head = i
        while i < close - 1:
            c = text[i]
            if c in ';':
                head = i + 1
            elif c == '{':
                end = skip_balanced(text, i, '{', '}')
                declarator = text[head:i]
                name = re.search(r'(~?\w+)\s*\([^;]*\)', declarator)
                if name and not re.match(r'\s*;', text[end:]) and not re.search(r'\b(?:class|struct|enum|union)\b', declarator):
                    found.append((cls, name.group(1), i, end))
                i = end
                head = i
                continue
            elif c == ':' and re.search(r'\b(?:public|protected|private|signals|slots|Q_SIGNALS|Q_SLOTS)\s*$', text[head:i]):
                head = i + 1
            i += 1
    return found


def member_bodies(text, qobjects):
    """(class, method, body start, body end) for each member of a QObject
    class with a body in `text`, defined out of its class or in it, whatever
    it returns: a member that is no coroutine itself may hold lambda ones."""
    found = []
    for m in MEMBER_DEFINITION.finditer(text):
        cls, method = m.group(1), m.group(2)
        if cls not in qobjects:
            continue
        span = body_after(text, m.end())
        if span:
            found.append((cls, method, span[0], span[1]))
    return found + inline_members(text)


def findings_in(path, text, qobjects):
    """(path, line, key, message) for each finding in the blanked `text`."""
    found = []
    for m in FLAG.finditer(text):
        found.append((path, line_of(text, m.start()), 'flag',
                      'hand-made liveness flag; use a LifeGuard and its Token'))
    for name in ([] if path.endswith(GUARD_ITSELF) else counters(text)):
        pos = re.search(r'\b' + name + r'\b', text).start()
        found.append((path, line_of(text, pos), name, 'hand-made request counter; use LifeGuard::begin()'))
    for cls, method, start, end in member_bodies(text, qobjects | qobject_names(text)):
        body = text[start + 1:end - 1]
        if 'co_await' not in body:
            continue
        for offset in unguarded_awaits(body, cls):
            found.append((path, line_of(text, start + 1 + offset), f'{cls}::{method}',
                          f'{cls}::{method} goes on after this co_await without its LifeGuard'))
    return found


def findings(path, qobjects):
    try:
        raw = open(path, encoding='utf-8').read()
    except (OSError, UnicodeDecodeError) as e:
        return [(path, 0, 'unreadable', f'cannot read: {e}')]
    return findings_in(path, blank_out(raw), qobjects)


# The check run on itself: one await checked and one not, in one body.
PROBE_UNGUARDED = """
QCoro::Task<void> Probe::run()
{
    const LifeGuard::Token life = m_life.token();
    const int first = co_await fetch();
    if (!life.alive())
        co_return;
    m_b = co_await fetch();
    auto job = [this]() -> QCoro::Task<void> { co_await step(); m_c = 1; };
    m_a += m_b + first;
    try {
        co_await step();
    } catch (...) {
        m_failed = true;
    }
    auto shown = [this] { return isMounted(); };
    co_await step();
    if (!shown())
        co_return;
}
"""
PROBE_GUARDED = """
QCoro::Task<void> Probe::run()
{
    const LifeGuard::Token load = m_loads.begin();
    const int first = co_await load.guard(fetch());
    const int second = co_await fetch();
    if (!load.alive())
        co_return;
    m_a += first + second;
    auto job = [this]() -> QCoro::Task<void> { co_await step(); };
    later([this]() -> QCoro::Task<int> { co_return co_await count(); }, 2);
    try {
        co_await step();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (load.alive())
            m_failed = true;
        co_return;
    }
    auto shown = [this, load] { return load.alive() && isMounted(); };
    co_await step();
    if (!shown())
        co_return;
    co_return co_await m_life.guard(flush());
}
"""
# The shapes a finder of members misses, each awaiting once unguarded where
# a line ends with `//!`: a `final` QObject class (its head read whole), a
# member defined in its class, a trailing return type, a member's call holding
# the await, a member read after it, lambda coroutines in members that are no
# coroutines themselves (a constructor with an initialiser list among them).
PROBE_SHAPES = """
class Finder final : public QObject
{
    Q_OBJECT
public:
    explicit Finder(QObject *parent = nullptr);
    QCoro::Task<void> refresh()
    {
        co_await fetch(); //!
        m_a = 1;
    }
    QCoro::Task<void> refreshGuarded()
    {
        co_await m_life.guard(fetch());
        m_a = 1;
    }
    std::function<void()> m_onDone{[] {}};
    auto trailing() -> QCoro::Task<int>;

private:
    int m_a = 0;
    LifeGuard m_life;
};

auto Finder::trailing() -> QCoro::Task<int>
{
    co_await fetch(); //!
    co_return m_a;
}

QCoro::Task<void> Finder::collect()
{
    const LifeGuard::Token life = m_life.token();
    m_items.append(co_await fetch()); //!
    m_items.append(co_await life.guard(fetch()));
    co_return m_x.value(co_await fetch()); //!
}

QCoro::Task<int> Finder::sum()
{
    co_return co_await fetch() + m_base; //!
}

void Finder::start()
{
    runDetached([this]() -> QCoro::Task<void> {
        co_await fetch(); //!
        m_a = 2;
    }());
    runDetached([this, life = m_life.token()]() -> QCoro::Task<void> {
        co_await fetch();
        if (!life.alive())
            co_return;
        m_a = 2;
    }());
}

void Finder::stop(std::shared_ptr<Store> store)
{
    runDetached([](std::shared_ptr<Store> store) -> QCoro::Task<void> {
        if (store) {
            co_await store->flush();
            store->close();
        }
    }(std::move(store)));
    runDetached([](Finder *self) -> QCoro::Task<void> {
        co_await fetch(); //!
        self->m_a = 4;
    }(this));
    runDetached([=]() -> QCoro::Task<void> {
        co_await fetch(); //!
        m_a = 5;
    }());
}

Finder::Finder(QObject *parent) : QObject(parent), m_a{1}, m_life()
{
    later([this]() -> QCoro::Task<void> {
        co_await fetch(); //!
        m_a = 3;
    });
}
"""
PROBE_COUNTER = """
void Probe::start() { const int seq = ++m_loadSequence; later([=] { if (seq != m_loadSequence) return; }); }
void Probe::send() { m_wire.seq = ++m_frameSerial; }
"""


def self_test():
    """The check's own misjudgements on its probes; empty when it judges them right."""
    wrong = []
    unguarded = findings_in('probe', PROBE_UNGUARDED, {'Probe'})
    if [f[1] for f in unguarded] != [8, 9, 12, 17]:
        wrong.append(f'the unguarded probe gave {unguarded}, expected findings on lines 8, 9, 12 and 17')
    guarded = findings_in('probe', PROBE_GUARDED, {'Probe'})
    if guarded:
        wrong.append(f'the guarded probe gave {guarded}, expected none')
    if qobject_names(PROBE_SHAPES) != {'Finder'}:
        wrong.append(f'the class finder read the final class as {qobject_names(PROBE_SHAPES)}, expected Finder')
    marked = [n for n, line in enumerate(PROBE_SHAPES.split('\n'), 1) if line.endswith('//!')]
    shapes = findings_in('probe', PROBE_SHAPES.replace('//!', '   '), set())
    if sorted(f[1] for f in shapes) != marked:
        wrong.append(f'the shapes probe gave {shapes}, expected findings on lines {marked}')
    counted = [f[2] for f in findings_in('probe', PROBE_COUNTER, {'Probe'})]
    if counted != ['m_loadSequence']:
        wrong.append(f'the counter probe gave {counted}, expected m_loadSequence only')
    return wrong


def main(argv):
    os.chdir(os.path.join(HERE, '..', '..'))
    wrong = self_test()
    for line in wrong:
        print(f'coroutine_guard.py misjudges its probe: {line}')
    if wrong:
        return 1
    listed = subprocess.run(['git', 'ls-files', '-z', '--', 'app'], capture_output=True, text=True).stdout
    every = [f for f in listed.split('\0') if f.endswith(('.cpp', '.h')) and os.path.isfile(f)]
    files = argv or every
    qobjects = qobject_classes(every)
    allowed = {}
    if os.path.exists(ALLOW_FILE):
        for line in open(ALLOW_FILE, encoding='utf-8'):
            words = line.split('#', 1)[0].split()
            if len(words) == 3 and words[2].isdigit():
                allowed[f'{words[0]} {words[1]}'] = int(words[2])
            elif words:
                print(f'{ALLOW_FILE}: not "path key count": {line.strip()}')
                return 1
    found = {}
    for path in files:
        for path_, line, key, message in findings(path, qobjects):
            found.setdefault(f'{path_} {key}', []).append((path_, line, message))
    if os.environ.get('COROUTINE_GUARD_BASELINE'):
        for entry in sorted(found):
            print(f'{entry} {len(found[entry])}')
        return 0
    problems = []
    for entry, where in sorted(found.items()):
        if len(where) > allowed.get(entry, 0):
            problems.extend(where)
    for entry, count in sorted(allowed.items()):
        path = entry.split(' ', 1)[0]
        now = len(found.get(entry, []))
        if (not argv or path in argv) and now < count:
            problems.append((path, 0, f'"{entry}" has {now} of its {count} listed: lower it in '
                                      'scripts/checks/coroutine_guard_allow.txt'))
    for path, line, message in problems:
        print(f'{path}:{line}: {message}')
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
