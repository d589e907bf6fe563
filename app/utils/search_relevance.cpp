#include "app/utils/search_relevance.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace zorvan {

namespace {

const QRegularExpression &searchSeparatorPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[^\\p{L}\\p{N}\\p{M}]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

QStringList tokensOf(const QString &normalized)
{
    return normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

QString sortedTokensOf(QStringList tokens)
{
    std::sort(tokens.begin(), tokens.end());
    return tokens.join(QLatin1Char(' '));
}

double lengthCloseness(const QString &a, const QString &b)
{
    const qsizetype longer = std::max(a.size(), b.size());
    if (longer == 0)
        return 0;
    const double difference = double(std::abs(a.size() - b.size()));
    return 50.0 * std::clamp(1.0 - difference / double(longer), 0.0, 1.0);
}

QString withoutWhiteSpace(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!c.isSpace())
            out.append(c);
    }
    return out;
}

quint32 pairAt(const QString &text, qsizetype i)
{
    return (quint32(text.at(i).unicode()) << 16) | quint32(text.at(i + 1).unicode());
}

// Sørensen–Dice over adjacent UTF-16 pairs, white space removed first.
double diceSimilarity(const QString &first, const QString &second)
{
    const QString a = withoutWhiteSpace(first);
    const QString b = withoutWhiteSpace(second);
    if (a.isEmpty() && b.isEmpty())
        return 1;
    if (a.isEmpty() || b.isEmpty())
        return 0;
    if (a == b)
        return 1;
    if (a.size() == 1 || b.size() == 1)
        return 0;
    // Short texts: a sorted vector of pairs beats a hash table.
    std::vector<quint32> pairs;
    pairs.reserve(std::size_t(a.size() - 1));
    for (qsizetype i = 0; i + 1 < a.size(); ++i)
        pairs.push_back(pairAt(a, i));
    std::sort(pairs.begin(), pairs.end());
    std::vector<bool> used(pairs.size(), false);
    int matches = 0;
    for (qsizetype i = 0; i + 1 < b.size(); ++i) {
        const quint32 pair = pairAt(b, i);
        auto it = std::lower_bound(pairs.begin(), pairs.end(), pair);
        for (; it != pairs.end() && *it == pair; ++it) {
            const std::size_t at = std::size_t(it - pairs.begin());
            if (!used[at]) {
                used[at] = true;
                ++matches;
                break;
            }
        }
    }
    return 2.0 * matches / double(a.size() + b.size() - 2);
}

double scoreNormalizedField(search_relevance_detail::NormalizedSearchQuery &query, const QString &field)
{
    const QString &q = query.text();
    if (field == q)
        return 1000;
    if (field.startsWith(q))
        return 900 + lengthCloseness(q, field);
    if (field.contains(q))
        return 800 + lengthCloseness(q, field);
    const QStringList &queryTokens = query.tokens();
    const QStringList fieldTokens = tokensOf(field);
    if (queryTokens.isEmpty() || fieldTokens.isEmpty())
        return 0;
    int matched = 0;
    for (const QString &token : queryTokens) {
        if (fieldTokens.contains(token))
            ++matched;
    }
    const double sortedSimilarity = diceSimilarity(query.sortedTokens(), sortedTokensOf(fieldTokens));
    const double fuzzy = 650 * std::max(diceSimilarity(q, field), sortedSimilarity);
    if (matched == queryTokens.size())
        return std::max(fuzzy, 700 + 100 * sortedSimilarity);
    if (matched == 0)
        return fuzzy;
    return std::max(fuzzy, 400 + 100.0 * matched / double(queryTokens.size()));
}

constexpr std::array<double, 5> kFieldWeights{1.0, 0.98, 0.96, 0.9, 0.8};

} // namespace

QString normalizeSearchText(const std::optional<QString> &value)
{
    if (!value || value->isEmpty())
        return QString();
    QString text = value->normalized(QString::NormalizationForm_KC).toLower();
    text.replace(searchSeparatorPattern(), QStringLiteral(" "));
    return text.trimmed();
}

namespace search_relevance_detail {

NormalizedSearchQuery::NormalizedSearchQuery(const QString &raw) : m_text(normalizeSearchText(raw)) {}

const QStringList &NormalizedSearchQuery::tokens()
{
    if (!m_tokens)
        m_tokens = tokensOf(m_text);
    return *m_tokens;
}

const QString &NormalizedSearchQuery::sortedTokens()
{
    if (!m_sortedTokens)
        m_sortedTokens = sortedTokensOf(tokens());
    return *m_sortedTokens;
}

double scoreSearchFields(const SearchFields &fields, NormalizedSearchQuery &query)
{
    double best = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const QString field = normalizeSearchText(*fields[i]);
        if (field.isEmpty())
            continue;
        best = std::max(best, scoreNormalizedField(query, field) * kFieldWeights[i]);
    }
    return best;
}

} // namespace search_relevance_detail

} // namespace zorvan
