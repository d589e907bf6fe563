"""What the C++ checks in this folder share: the source text with comments and
literals blanked out, so that a pattern never matches inside them. Imported by
gcc12_coroutines.sh and coroutine_guard.py; not a check itself.
"""
import re


def blank_out(text):
    """Replaces comments and string/char literals by spaces, keeping line breaks."""
    out = []
    i, n = 0, len(text)

    def keep_lines(s):
        return ''.join(c if c == '\n' else ' ' for c in s)

    while i < n:
        c = text[i]
        if text.startswith('//', i):
            j = text.find('\n', i)
            j = n if j < 0 else j
            out.append(keep_lines(text[i:j]))
            i = j
        elif text.startswith('/*', i):
            j = text.find('*/', i + 2)
            j = n if j < 0 else j + 2
            out.append(keep_lines(text[i:j]))
            i = j
        elif c == 'R' and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_')) \
                or (c in 'uUL8' and re.match(r'(u8|u|U|L)R"', text[i:i + 4])
                    and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == '_'))):
            q = text.find('"', i)
            p = text.find('(', q)
            delim = ')' + text[q + 1:p] + '"'
            j = text.find(delim, p)
            j = n if j < 0 else j + len(delim)
            out.append(text[i:q + 1] + keep_lines(text[q + 1:j - 1]) + '"')
            i = j
        elif c == '"' or (c == "'" and not in_number(text, i)):
            # A digit separator (1'000) is not a character literal.
            j = i + 1
            while j < n and text[j] != c and text[j] != '\n':
                j += 2 if text[j] == '\\' else 1
            j = min(j + 1, n)
            out.append(c + keep_lines(text[i + 1:j - 1]) + (c if j - 1 > i else ''))
            i = j
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def in_number(text, i):
    """Whether the quote at i is a digit separator (1'000, 0xFF'FF), not u'?'."""
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "_'"):
        j -= 1
    return j < i and text[j].isdigit()


TOKEN = re.compile(r'"[^"\n]*"|\'[^\'\n]*\'|[A-Za-z_]\w*|\d[\w.\']*|::|->|.', re.S)
KEYWORDS = {
    'const', 'constexpr', 'consteval', 'constinit', 'static', 'inline', 'extern', 'volatile', 'mutable',
    'unsigned', 'signed', 'long', 'short', 'int', 'char', 'bool', 'float', 'double', 'void', 'auto',
    'typename', 'template', 'struct', 'class', 'union', 'enum', 'operator', 'noexcept', 'override', 'final',
    'thread_local', 'decltype', 'explicit', 'virtual', 'friend', 'return', 'nullptr', 'true', 'false',
}


def preprocess_lines(text):
    """The text with its preprocessor lines blanked (only the first branch of
    an #if kept), and the macros it defines and does not #undef again, as
    (name, line)."""
    lines = text.split('\n')
    out = []
    defined = {}
    skipping = []  # one flag per open #if: whether its later branches are being skipped
    i = 0
    while i < len(lines):
        line = lines[i]
        stripped = line.lstrip()
        if stripped.startswith('#'):
            group = [line]
            while group[-1].endswith('\\') and i + 1 < len(lines):
                i += 1
                group.append(lines[i])
            directive = re.match(r'#\s*(\w+)\s*(\w*)', stripped)
            word = directive.group(1) if directive else ''
            if word in ('if', 'ifdef', 'ifndef'):
                skipping.append(False)
            elif word in ('else', 'elif') and skipping:
                skipping[-1] = True
            elif word == 'endif' and skipping:
                skipping.pop()
            elif not any(skipping) and word == 'define' and directive.group(2):
                defined[directive.group(2)] = i - len(group) + 2
            elif not any(skipping) and word == 'undef':
                defined.pop(directive.group(2), None)
            out.extend('' for _ in group)
        else:
            out.append('' if any(skipping) else line)
        i += 1
    return '\n'.join(out), sorted(defined.items(), key=lambda item: item[1])


def _initializes(tokens):
    """Whether a declaration head (before a `{`) holds an initializer's `=`:
    one outside parentheses and template arguments, not part of an operator
    (`x = {...}`, not `f(int n = 0) {`, `operator==(...) {` or a template's
    default argument)."""
    depth = angle = 0
    words = [t for t, _ in tokens]
    for k, word in enumerate(words):
        before = words[k - 1] if k else ''
        after = words[k + 1] if k + 1 < len(words) else ''
        if word in ('(', '['):
            depth += 1
        elif word in (')', ']'):
            depth -= 1
        elif word == '<' and re.match(r'[A-Za-z_]\w*$', before) and before not in KEYWORDS | {'operator'}:
            angle += 1
        elif word == '>' and angle:
            angle -= 1
        elif word == '=' and depth == 0 and angle == 0 and after != '=' \
                and before not in ('operator', '=', '<', '>', '!', '+', '-', '*', '/', '%', '&', '|', '^'):
            return True
    return False


def _head_name(tokens):
    """The name a declaration head declares: the last unqualified identifier
    before its initializer or parameter list, or None (a qualified member,
    a macro call, an operator of a class)."""
    angle = 0
    cut = len(tokens)
    for k, (tok, _line) in enumerate(tokens):
        if tok == '<':
            angle += 1
        elif tok == '>' and angle:
            angle -= 1
        elif tok == '>>' and angle:
            angle = max(0, angle - 2)
        elif angle == 0 and tok in ('=', '(', '{', '[', ';', ':'):
            cut = k
            break
    head = tokens[:cut]
    if len(head) >= 2 and head[-1][0] not in KEYWORDS and re.match(r'[A-Za-z_]', head[-1][0]):
        if head[-2][0] == '::':
            return None
        return head[-1]
    # operator==, operator<< ...
    for k, (tok, line) in enumerate(head):
        if tok == 'operator':
            if k and head[k - 1][0] == '::':
                return None
            return ('operator' + ''.join(t for t, _ in head[k + 1:]), line)
    return None


def namespace_scope_names(text):
    """(key, line, linkage, alias) of each name a source declares at namespace
    scope, keyed by the enclosing named namespaces ("zorvan::logger"). The
    linkage is 'local' for what the file keeps to itself (whatever an anonymous
    namespace declares, what is `static`, an `inline` function), 'const' for a `const`
    or `constexpr` variable that is not `inline` or `extern` (the file's own
    unless an `extern` declaration of it came first, here or in a header),
    'type' for a class or enum defined in a named namespace, 'forward' for a
    class declared there without its body (`struct Entry;`), 'extern' for the
    rest (a name a using-declaration brings in among them). Macros the file
    leaves defined come as ("#define NAME", line, 'local'); a using-directive
    as ("zorvan::using namespace engine", line, 'directive'), keyed by the
    namespace it stands in. `alias` is what an alias names (`using Rows =
    QList<Row>;`, `namespace jv = json_value;`, a typedef) as written without
    blanks, empty for anything else. `text` has its comments and literals
    blanked already."""
    code, macros = preprocess_lines(text)
    found = [(f'#define {name}', line, 'local', '') for name, line in macros]
    tokens = []
    line = 1
    for m in TOKEN.finditer(code):
        tok = m.group(0)
        if tok == '\n':
            line += 1
            continue
        line += tok.count('\n')
        if not tok.isspace():
            tokens.append((tok, line))

    # Each open brace: ('ns', name or '' for an anonymous one), ('extern',),
    # ('enum', collects) or ('skip',) for a body whose contents are not at
    # namespace scope.
    stack = []
    statement = []

    def at_namespace_scope():
        return all(frame[0] in ('ns', 'extern') for frame in stack)

    def names_path():
        return '::'.join(f[1] for f in stack if f[0] == 'ns' and f[1])

    def anonymous():
        return any(f[0] == 'ns' and not f[1] for f in stack)

    def record(name_line, linkage='local', target=''):
        name, at = name_line
        path = names_path()
        found.append(((path + '::' if path else '') + name, at, linkage, target))

    def strip_template(stmt):
        while stmt and stmt[0][0] == 'template' and len(stmt) > 1 and stmt[1][0] == '<':
            depth = 0
            for k in range(1, len(stmt)):
                if stmt[k][0] == '<':
                    depth += 1
                elif stmt[k][0] == '>':
                    depth -= 1
                elif stmt[k][0] == '>>':
                    depth -= 2
                if depth <= 0:
                    stmt = stmt[k + 1:]
                    break
            else:
                return []
        return stmt

    def strip_attributes(stmt):
        """The statement without its leading [[attributes]]."""
        while len(stmt) > 1 and stmt[0][0] == '[' and stmt[1][0] == '[':
            close = next((k for k in range(2, len(stmt) - 1) if stmt[k][0] == ']' and stmt[k + 1][0] == ']'), None)
            if close is None:
                return stmt
            stmt = stmt[close + 2:]
        return stmt

    def declaration(stmt, opens_body):
        """Records what a statement at namespace scope declares file-locally;
        returns the kind of the brace it opens (when `opens_body`)."""
        stmt = strip_template(strip_attributes(stmt))
        words = [t for t, _ in stmt]
        if not words:
            return ('skip',)
        if words[0] in ('class', 'struct', 'union', 'enum'):
            # A type: its name follows the keyword (and `class` of a scoped enum).
            rest = stmt[1:]
            scoped = bool(rest) and rest[0][0] in ('class', 'struct') and words[0] == 'enum'
            if scoped:
                rest = rest[1:]
            rest = [t for t in rest if t[0] not in ('final', 'alignas')]
            has_body = opens_body and '(' not in words and '=' not in words
            if has_body and rest and re.match(r'[A-Za-z_]', rest[0][0]) and (len(rest) == 1 or rest[1][0] != '::'):
                record(rest[0], 'local' if anonymous() else 'type')
            elif not opens_body and rest and re.match(r'[A-Za-z_]', rest[0][0]) and \
                    (len(rest) == 1 or (words[0] == 'enum' and rest[1][0] == ':')):
                # `struct Foo;` (or `enum class Foo : int;`) names a type that
                # is defined elsewhere, one entity with its definition.
                record(rest[0], 'local' if anonymous() else 'forward')
                return ('skip',)
            # Otherwise a variable of a type: `struct Foo foo;`.
            if has_body and words[0] == 'enum' and not scoped:
                return ('enum', [], 'local' if anonymous() else 'type')
            if has_body:
                return ('skip',)
        if words[0] in ('using', 'typedef', 'static_assert', 'friend') or words[0] == 'namespace':
            linkage = 'local' if anonymous() else 'type'
            if words[0] in ('using', 'namespace') and len(words) > 2 and words[2] == '=':
                # `using Rows = ...;`, and `namespace jv = json_value;`.
                record(stmt[1], linkage, ''.join(words[3:]))
            elif words[:2] == ['using', 'namespace'] and len(words) > 2:
                # The names of the namespace meet those of this one in every
                # file after this one in its batch.
                path = names_path()
                found.append(((path + '::' if path else '') + 'using namespace ' + ''.join(words[2:]),
                              stmt[0][1], 'directive', ''))
            elif words[0] == 'using' and len(words) > 2 and words[1] != 'enum' and words[-2] == '::' \
                    and re.match(r'[A-Za-z_]\w*$', words[-1]):
                # `using json_view::member;` brings the name into this
                # namespace; another file's own `member` would meet it.
                record(stmt[-1], 'extern')
            elif words[0] == 'typedef':
                named = [t for t in stmt if re.match(r'[A-Za-z_]\w*$', t[0]) and t[0] not in KEYWORDS]
                if named:
                    record(named[-1], linkage, ''.join(t for t, _ in stmt[1:stmt.index(named[-1])]))
            return ('skip',)
        if re.match(r'Q_GLOBAL_STATIC\w*$', words[0]) and len(words) > 4:
            # Q_GLOBAL_STATIC(Type, name): a static object of its file.
            depth = 0
            for k in range(1, len(stmt)):
                if stmt[k][0] in ('(', '<'):
                    depth += 1
                elif stmt[k][0] in (')', '>'):
                    depth -= 1
                elif stmt[k][0] == ',' and depth == 1:
                    record(stmt[k + 1])
                    break
            return ('skip',)
        if re.match(r'[A-Z][A-Z0-9_]+$', words[0]) and len(words) > 1 and words[1] == '(':
            return ('skip',)  # a macro's call
        name = _head_name(stmt)
        if name is None:
            return ('skip',)
        head = words[:words.index(name[0])] if name[0] in words else words
        is_function = '(' in words and (words.index('(') == len(head) + 1) and '=' not in words[:len(head) + 1]
        linkage = 'local' if anonymous() or 'static' in head else 'extern'
        if linkage == 'extern' and not is_function and 'inline' not in head and 'extern' not in head \
                and ('const' in head or 'constexpr' in head):
            linkage = 'const'
        if linkage == 'extern' and is_function and 'inline' in head:
            linkage = 'local'  # defined again in each file that includes it: one per batch
        record(name, linkage)
        return ('skip',)

    i = 0
    n = len(tokens)
    while i < n:
        tok, at = tokens[i]
        if not at_namespace_scope():
            top = stack[-1]
            if tok == '{':
                stack.append(('skip',))
            elif tok == '}':
                stack.pop()
                if not stack or at_namespace_scope():
                    # A body that ended at namespace scope: a function's, or a
                    # type's whose statement goes on to its `;`.
                    pass
            elif top[0] == 'enum' and re.match(r'[A-Za-z_]\w*$', tok) and \
                    (i == 0 or tokens[i - 1][0] in ('{', ',')):
                top[1].append((tok, at))
            i += 1
            if tok == '}' and at_namespace_scope() and top[0] == 'enum':
                for enumerator in top[1]:
                    record(enumerator, top[2])
            continue
        if tok == '{':
            words = [t for t, _ in statement]
            if words[:1] == ['namespace'] or words[:2] == ['inline', 'namespace']:
                names = [t for t in words[1:] if t not in ('inline', '::')]
                if not names:
                    stack.append(('ns', ''))
                else:
                    for name in names:
                        stack.append(('ns', name))
                    # A nested `namespace a::b {` closes with one brace.
                    stack[-1] = ('ns', stack[-1][1], len(names))
                statement = []
            elif words[:1] == ['extern'] and len(words) == 2 and words[1].startswith('"'):
                stack.append(('extern',))
                statement = []
            elif _initializes(strip_template(strip_attributes(statement))):
                # An initializer: the statement goes on to its `;`.
                stack.append(('skip',))
            else:
                frame = declaration(statement, True)
                stack.append(frame)
                # A function's body ends its statement; a type's goes on to `;`.
                if not (words and strip_template(statement) and
                        strip_template(statement)[0][0] in ('class', 'struct', 'union', 'enum')):
                    statement = []
                else:
                    statement = [('__body__', at)]
            i += 1
            continue
        if tok == '}':
            if stack:
                frame = stack.pop()
                if frame[0] == 'ns' and len(frame) == 3:
                    for _ in range(frame[2] - 1):
                        stack.pop()
            statement = []
            i += 1
            continue
        if tok == ';':
            if statement and statement[0][0] != '__body__':
                declaration(statement, False)
            statement = []
            i += 1
            continue
        statement.append((tok, at))
        i += 1
    # One entry per key: a declaration and its definition are one name, and
    # what a file keeps to itself wins over an outside declaration of it. A
    # `const` variable the file declared `extern` as well is the outside one.
    rank = {'local': 0, 'const': 1, 'type': 2, 'extern': 3, 'forward': 4, 'directive': 5}
    seen = {}
    declared_extern = {key for key, _at, linkage, _target in found if linkage == 'extern'}
    for key, at, linkage, target in found:
        if linkage == 'const' and key in declared_extern:
            linkage = 'extern'
        if key not in seen or rank[linkage] < rank[seen[key][1]]:
            seen[key] = (at, linkage, target)
    return sorted(((key, at, linkage, target) for key, (at, linkage, target) in seen.items()),
                  key=lambda item: item[1])


def file_local_names(text):
    """(key, line) of the names a source keeps to itself at namespace scope
    (see namespace_scope_names)."""
    return [(key, at) for key, at, linkage, _target in namespace_scope_names(text) if linkage in ('local', 'const')]
