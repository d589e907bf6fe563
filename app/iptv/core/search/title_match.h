#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// Turns what the user typed into a search of programme titles (a match
// expression of the full-text title index) or of channel names (a LIKE
// pattern). Stateless; the user's text never acts as query syntax: the
// expression is built of quoted prefix terms, " AND ", " OR " and
// parentheses only.
class TitleMatch
{
public:
    // The match expression of the words of `query` (NFC): the first eight
    // words, however short, each a quoted prefix term, joined by " AND ". An
    // Arabic word is also
    // searched with its definite article added, or taken off when it carries
    // one. None when the query holds no word.
    static std::optional<QString> match(const QString &query);
    // `text` with a backslash before every "%", "_" and "\", for a LIKE
    // pattern whose escape character is the backslash.
    static QString escapeLike(const QString &text);

private:
    static QString prefixTerm(const QString &word);
    static QString quoted(const QString &word);
    static bool isArabicWord(const QList<uint> &codePoints);
    static int letters(const QString &text);
    static bool isLetter(uint codePoint);
    static bool isMark(uint codePoint);
};

} // namespace zorvan
