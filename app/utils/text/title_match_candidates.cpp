/*
 * Turns a list of titles into at most two distinct texts for a lookup. Each title gets plain
 * punctuation, then is offered as it stands and again with its season or part suffix cut off, and
 * a shared adding step drops empty and repeated texts. Earlier titles therefore win the places; a
 * later one counts only while fewer than two texts are held.
 */
#include "app/utils/text/title_match_candidates.h"

#include <QRegularExpression>
#include <QSet>

#include <array>

namespace zorvan {

namespace {

constexpr qsizetype kMaxTitleCandidates = 2;

struct PunctuationSwap
{
    char16_t from;
    char16_t to;
};

// Applied in this order.
constexpr std::array<PunctuationSwap, 10> kPunctuationSwaps{{
        {u'\u2019', u'\''},
        {u'\u2018', u'\''},
        {u'\u201C', u'"'},
        {u'\u201D', u'"'},
        {u'\u2013', u'-'},
        {u'\u2014', u'-'},
        {u'\u30FB', u' '},
        {u'\uFF1A', u':'},
        {u'\uFF01', u'!'},
        {u'\uFF1F', u'?'},
}};

QString normalizedTitle(QString title)
{
    for (const PunctuationSwap &swap : kPunctuationSwaps)
        title.replace(QChar(swap.from), QChar(swap.to));
    // Trimming comes after the swaps because U+30FB turns into a blank, which may stand at either
    // end.
    return title.trimmed();
}

// Removes the first match of `pattern` from `text`.
void removeFirstMatch(QString &text, const QRegularExpression &pattern)
{
    const QRegularExpressionMatch found = pattern.match(text);
    if (found.hasMatch())
        text.remove(found.capturedStart(), found.capturedLength());
}

// ASCII classes only: \d and \b never take other scripts' digits or letters.
struct SuffixPatterns
{
    std::array<QRegularExpression, 5> seasonSuffixes;
    QRegularExpression numberedNoun;
    QRegularExpression bareTrailingNumber;
};

const SuffixPatterns &suffixPatterns()
{
    constexpr auto insensitive = QRegularExpression::CaseInsensitiveOption;
    // Built on the first call and shared by later ones.
    static const SuffixPatterns patterns{
            .seasonSuffixes =
                    {QRegularExpression(QStringLiteral(R"(\s+season\s+\d+\b.*$)"), insensitive),
                     QRegularExpression(QStringLiteral(R"(\s+\d+(?:st|nd|rd|th)\s+season\b.*$)"), insensitive),
                     QRegularExpression(QStringLiteral(R"(\s+final\s+season\b.*$)"), insensitive),
                     QRegularExpression(
                             QStringLiteral(R"(\s+(?:part|cour|act)\.?\s*(?:\d+|i{1,3}v?|vi{0,3}|ix|x)\b.*$)"),
                             insensitive),
                     QRegularExpression(QStringLiteral(R"(\s+(?:ii|iii|iv|v|vi|vii|viii|ix|x)$)"), insensitive)},
            .numberedNoun =
                    QRegularExpression(QStringLiteral(R"(\b(?:no|vol|pt|ep|episode|chapter)\.?\s+\d+$)"), insensitive),
            .bareTrailingNumber = QRegularExpression(QStringLiteral(R"(\s+\d+$)")),
    };
    return patterns;
}

} // namespace

std::optional<QString> stripSeasonSuffix(const QString &title)
{
    const SuffixPatterns &patterns = suffixPatterns();
    QString working = title;
    // Each pattern works on what the ones before it left: "X III Part 2" loses " Part 2" first,
    // and only then does the numeral stand at the end, where the last pattern finds it and leaves
    // "X".
    for (const QRegularExpression &suffix : patterns.seasonSuffixes)
        removeFirstMatch(working, suffix);
    // Checked once the suffixes are gone, since both patterns need the number at the very end. The
    // blank required before the number keeps a title such as "1917" whole.
    if (!patterns.numberedNoun.match(working).hasMatch())
        removeFirstMatch(working, patterns.bareTrailingNumber);
    working = working.trimmed();
    // Compared with the trimmed title, so that losing outer blanks alone does not count as a
    // removed suffix.
    if (working.isEmpty() || working == title.trimmed())
        return std::nullopt;
    return working;
}

QStringList titleMatchCandidates(const QList<std::optional<QString>> &titles)
{
    QStringList result;
    QSet<QString> taken;
    const auto add = [&](const std::optional<QString> &text) {
        // The limit is checked here as well as in the loop, since one title can offer two texts
        // when a single place is left.
        if (!text || result.size() >= kMaxTitleCandidates)
            return;
        const QString normalized = normalizedTitle(*text);
        if (normalized.isEmpty())
            return;
        const QString folded = normalized.toLower();
        if (taken.contains(folded))
            return;
        taken.insert(folded);
        result.append(normalized);
    };
    for (const std::optional<QString> &title : titles) {
        if (result.size() >= kMaxTitleCandidates)
            break;
        if (!title)
            continue;
        const QString normalized = normalizedTitle(*title);
        add(normalized);
        add(stripSeasonSuffix(normalized));
    }
    return result;
}

} // namespace zorvan
