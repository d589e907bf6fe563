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
