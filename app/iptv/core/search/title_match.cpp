/*
 * Builds an SQLite full-text match expression from typed text. `match` cuts the composed text into
 * words, `prefixTerm` makes a quoted prefix search of each, and the terms are joined by AND, so a
 * title must contain them all. Arabic words are searched both with and without the article
 * alef-lam, since titles may have either form.
 */
#include "app/iptv/core/search/title_match.h"

#include "app/database/sqlite_connection.h"

#include <QList>
#include <QRegularExpression>
#include <QStringList>

namespace zorvan {

namespace {

// Words past the eighth are dropped, which widens the search instead of refusing it.
constexpr int kMaxTitleWords = 8;
constexpr uint kAlef = 0x0627;
constexpr uint kLam = 0x0644;
constexpr uint kTatweel = 0x0640;

QRegularExpression titleMatchPattern(const char *source)
{
    return QRegularExpression(QString::fromUtf8(source), QRegularExpression::UseUnicodePropertiesOption);
}

struct TitleMatchPatterns
{
    // Marks may follow but not start a word, so vowel signs stay with their letters. Quotes, stars
    // and other punctuation are left out.
    QRegularExpression word = titleMatchPattern("[\\p{L}\\p{N}][\\p{L}\\p{M}\\p{N}]*");
    QRegularExpression letterOrDigit = titleMatchPattern("[\\p{L}\\p{N}]");
    QRegularExpression letter = titleMatchPattern("^\\p{L}$");
    QRegularExpression mark = titleMatchPattern("^\\p{M}$");
};

const TitleMatchPatterns &titleMatchPatterns()
{
    static const TitleMatchPatterns patterns;
    return patterns;
}

// The last two ranges lie above U+FFFF, so words are examined as code points and not as UTF-16
// units.
bool inArabicBlock(uint c)
{
    return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0870 && c <= 0x089F)
            || (c >= 0x08A0 && c <= 0x08FF) || (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFF)
            || (c >= 0x10EC0 && c <= 0x10EFF) || (c >= 0x1EE00 && c <= 0x1EEFF);
}

// A code point of the Arabic blocks other than the tatweel and the
// Arabic-Indic digits.
bool isArabicLetter(uint c)
{
    return inArabicBlock(c) && c != kTatweel && !(c >= 0x0660 && c <= 0x0669);
}

QString fromCodePoints(const QList<uint> &codePoints, qsizetype from = 0)
{
    QString out;
    for (qsizetype i = from; i < codePoints.size(); ++i)
        out.append(QString::fromUcs4(reinterpret_cast<const char32_t *>(&codePoints[i]), 1));
    return out;
}

bool matchesWhole(const QRegularExpression &pattern, uint codePoint)
{
    const char32_t c = codePoint;
    return pattern.match(QString::fromUcs4(&c, 1)).hasMatch();
}

} // namespace

std::optional<QString> TitleMatch::match(const QString &query)
{
    // Composed form: a letter typed as base plus accent gives the same word as the single
    // precomposed letter.
    const QString text = query.normalized(QString::NormalizationForm_C);
    QStringList words;
    for (auto it = titleMatchPatterns().word.globalMatch(text); it.hasNext();)
        words.append(it.next().captured(0));

    // Every word counts, one letter or digit long too: "part 5" must not
    // find every part.
    const QStringList kept = words.mid(0, kMaxTitleWords);
    // Text of punctuation or blanks alone has no word to search for.
    if (kept.isEmpty())
        return std::nullopt;

    QStringList terms;
    terms.reserve(kept.size());
    for (const QString &word : std::as_const(kept))
        terms.append(prefixTerm(word));
    return terms.join(QStringLiteral(" AND "));
}

QString TitleMatch::escapeLike(const QString &text)
{
    return QString::fromStdString(db::escapeLike(text.toStdString()));
}

QString TitleMatch::prefixTerm(const QString &word)
{
    const QList<uint> codePoints = word.toUcs4();
    if (!isArabicWord(codePoints))
        return quoted(word);
    QString alternative;
    // Four letters or digits leave at least two after the article. A shorter word may merely begin
    // with alef and lam, so it gets the article added in front instead.
    if (codePoints.size() >= 2 && codePoints[0] == kAlef && codePoints[1] == kLam && letters(word) >= 4) {
        // Marks after the lam belong to it and go with it; otherwise the alternative would begin
        // with a stray sign.
        qsizetype rest = 2;
        while (rest < codePoints.size() && isMark(codePoints[rest]))
            ++rest;
        alternative = fromCodePoints(codePoints, rest);
    } else {
        alternative = fromCodePoints({kAlef, kLam}) + word;
    }
    // The parentheses are needed because AND binds tighter than OR when `match` joins the terms.
    return QLatin1Char('(') + quoted(word) + QLatin1String(" OR ") + quoted(alternative) + QLatin1Char(')');
}

// Quoting keeps a typed AND or NOT from being read as an operator, and the star after the closing
// quote asks for a prefix: part becomes "part"*.
QString TitleMatch::quoted(const QString &word)
{
    QString inner = word;
    inner.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + inner + QLatin1String("\"*");
}

bool TitleMatch::isArabicWord(const QList<uint> &codePoints)
{
    // The Arabic blocks hold punctuation and signs as well, which `isArabicLetter` lets through,
    // so the first code point must also be a letter by Unicode.
    if (codePoints.isEmpty() || !isLetter(codePoints[0]) || !isArabicLetter(codePoints[0]))
        return false;
    for (qsizetype i = 1; i < codePoints.size(); ++i) {
        // One Latin letter or Arabic-Indic digit is enough to treat the word as not Arabic.
        if (!isArabicLetter(codePoints[i]) && !isMark(codePoints[i]))
            return false;
    }
    return true;
}

// Marks are not counted, so a word with vowel signs is as long as the same word without them.
int TitleMatch::letters(const QString &text)
{
    int count = 0;
    for (auto it = titleMatchPatterns().letterOrDigit.globalMatch(text); it.hasNext(); it.next())
        ++count;
    return count;
}

bool TitleMatch::isLetter(uint codePoint)
{
    return matchesWhole(titleMatchPatterns().letter, codePoint);
}

bool TitleMatch::isMark(uint codePoint)
{
    return matchesWhole(titleMatchPatterns().mark, codePoint);
}

} // namespace zorvan
