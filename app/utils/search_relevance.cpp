#include "app/utils/search_relevance.h"

#include <QRegularExpression>

#include <cmath>
#include <string>
#include <string_view>
#include <utility>

namespace zorvan {

namespace {

using search_relevance_detail::NormalizedSearchQuery;

const QRegularExpression &searchSeparatorPattern()
{
    static const QRegularExpression pattern(QStringLiteral("[^\\p{L}\\p{N}\\p{M}]+"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// For each ASCII character its normalised form: a-z and 0-9 as they are,
// A-Z lower-cased, 0 for a separator. NFKC leaves ASCII as it is, its
// default lower case is a-z, and its only letters and numbers are these.
constexpr std::array<char16_t, 128> kAsciiForms = [] {
    std::array<char16_t, 128> forms{};
    for (char16_t c = u'0'; c <= u'9'; ++c)
        forms[c] = c;
    for (char16_t c = u'a'; c <= u'z'; ++c)
        forms[c] = c;
    for (char16_t c = u'A'; c <= u'Z'; ++c)
        forms[c] = char16_t(c + (u'a' - u'A'));
    return forms;
}();

// The normalised form of a text of ASCII characters only, written into
// `out` (its capacity is kept): every run of separators one space, none at
// either end. False, with `out` undefined, at the first other character.
bool normalizeAsciiInto(QStringView text, QString &out)
{
    out.resize(text.size());
    QChar *to = out.data();
    qsizetype length = 0;
    bool pendingSpace = false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u >= 0x80)
            return false;
        const char16_t form = kAsciiForms[u];
        if (form == 0) {
            pendingSpace = length > 0;
            continue;
        }
        if (pendingSpace) {
            to[length++] = QLatin1Char(' ');
            pendingSpace = false;
        }
        to[length++] = QChar(form);
    }
    out.resize(length);
    return true;
}

QString normalizeGeneral(const QString &value)
{
    QString text = value.normalized(QString::NormalizationForm_KC).toLower();
    text.replace(searchSeparatorPattern(), QStringLiteral(" "));
    return text.trimmed();
}

// normalizeSearchText into `out`, reusing its buffer for ASCII texts.
void normalizeInto(const std::optional<QString> &value, QString &out)
{
    if (!value || value->isEmpty()) {
        out.resize(0);
        return;
    }
    if (!normalizeAsciiInto(*value, out))
        out = normalizeGeneral(*value);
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

// The code units of a text, compared in code-unit order.
std::u16string_view units(QStringView text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

// The tokens of a normalised text as views into it.
void tokenViewsOf(QStringView normalized, std::vector<QStringView> &out)
{
    out.clear();
    qsizetype start = 0;
    for (qsizetype i = 0; i <= normalized.size(); ++i) {
        if (i == normalized.size() || normalized[i] == QLatin1Char(' ')) {
            if (i > start)
                out.push_back(normalized.sliced(start, i - start));
            start = i + 1;
        }
    }
}

double lengthCloseness(const QString &a, const QString &b)
{
    const qsizetype longer = std::max(a.size(), b.size());
    if (longer == 0)
        return 0;
    const double difference = double(std::abs(a.size() - b.size()));
    return 50.0 * std::clamp(1.0 - difference / double(longer), 0.0, 1.0);
}

// A normalised text's only white space is the single space between tokens.
void compactInto(QStringView text, std::u16string &out)
{
    out.clear();
    for (const QChar c : text) {
        if (c != QLatin1Char(' '))
            out.push_back(c.unicode());
    }
}

quint32 pairOf(QChar first, QChar second)
{
    return (quint32(first.unicode()) << 16) | quint32(second.unicode());
}

} // namespace

namespace search_relevance_detail {

// What the similarity needs of the query, made once per ranking call: the
// query text and its sorted tokens without spaces, and the adjacent UTF-16
// pairs of both, each distinct pair once with how often it occurs in each
// form, found through a small open-addressed table (at most a quarter
// full), made when a field first reaches the token rule. The field buffers
// are reused from field to field.
struct NormalizedSearchQuery::Scoring
{
    std::u16string textCompact;
    std::u16string sortedCompact;
    std::vector<quint32> pairs;
    std::vector<int> textCounts;
    std::vector<int> sortedCounts;
    std::vector<int> table; // index into pairs, -1 for none
    int shift = 32;

    // The fields of the item being scored, normalised.
    std::array<QString, 5> fields;
    std::vector<QStringView> fieldTokens;
    std::vector<QStringView> sortedFieldTokens;
    std::vector<int> textLeft;
    std::vector<int> sortedLeft;

    bool prepared = false;

    void prepare(const QString &text, const QString &sortedTokens)
    {
        prepared = true;
        compactInto(text, textCompact);
        compactInto(sortedTokens, sortedCompact);
        std::vector<std::pair<quint32, bool>> all; // the pair, and whether of the sorted form
        for (std::size_t i = 0; i + 1 < textCompact.size(); ++i)
            all.emplace_back((quint32(textCompact[i]) << 16) | textCompact[i + 1], false);
        for (std::size_t i = 0; i + 1 < sortedCompact.size(); ++i)
            all.emplace_back((quint32(sortedCompact[i]) << 16) | sortedCompact[i + 1], true);
        std::sort(all.begin(), all.end());
        for (const auto &[pair, sorted] : all) {
            if (pairs.empty() || pairs.back() != pair) {
                pairs.push_back(pair);
                textCounts.push_back(0);
                sortedCounts.push_back(0);
            }
            ++(sorted ? sortedCounts : textCounts).back();
        }
        int bits = 4;
        while ((std::size_t(1) << bits) < 4 * pairs.size())
            ++bits;
        shift = 32 - bits;
        table.assign(std::size_t(1) << bits, -1);
        const std::size_t mask = table.size() - 1;
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            std::size_t slot = (pairs[i] * 2654435761u) >> shift;
            while (table[slot] >= 0)
                slot = (slot + 1) & mask;
            table[slot] = int(i);
        }
    }

    // The index of `pair` in pairs, -1 when the query has no such pair.
    int find(quint32 pair) const
    {
        const std::size_t mask = table.size() - 1;
        for (std::size_t slot = (pair * 2654435761u) >> shift;; slot = (slot + 1) & mask) {
            const int at = table[slot];
            if (at < 0 || pairs[std::size_t(at)] == pair)
                return at;
        }
    }

    // A pair of the field's text form uses up one left of the query's text
    // form, a pair of its sorted form one of the sorted form.
    static void take(std::vector<int> &left, int at, int &matches)
    {
        if (at >= 0 && left[std::size_t(at)] > 0) {
            --left[std::size_t(at)];
            ++matches;
        }
    }

    struct Similarities
    {
        double text = 0;
        double sorted = 0;
    };

    // Sørensen–Dice over adjacent UTF-16 pairs, white space removed, of the
    // query and the field (`fieldTokens`, in their order) and of their
    // sorted tokens (`sortedFieldTokens`): both empty 1, one empty 0, equal
    // 1, either of length 1 gives 0, else twice the pairs the two share (as
    // multisets) over all pairs. The pairs inside a token are the same in
    // both orders and looked up once; only those across tokens differ.
    // Without `withText` only the sorted form is worked out.
    Similarities similarities(bool withText)
    {
        // Both forms of a text have the same length.
        const std::size_t a = textCompact.size();
        std::size_t b = 0;
        for (const QStringView token : fieldTokens)
            b += std::size_t(token.size());
        const auto spells = [b](const std::vector<QStringView> &tokens, const std::u16string &compact) {
            if (b != compact.size())
                return false;
            std::size_t at = 0;
            for (const QStringView token : tokens) {
                if (units(token) != std::u16string_view(compact).substr(at, std::size_t(token.size())))
                    return false;
                at += std::size_t(token.size());
            }
            return true;
        };
        const bool textEqual = withText && spells(fieldTokens, textCompact);
        const bool sortedEqual = spells(sortedFieldTokens, sortedCompact);
        Similarities result;
        const auto trivial = [&](bool equal) -> std::optional<double> {
            if (a == 0 && b == 0)
                return 1.0;
            if (a == 0 || b == 0)
                return 0.0;
            if (equal)
                return 1.0;
            if (a == 1 || b == 1)
                return 0.0;
            return std::nullopt;
        };
        const std::optional<double> textTrivial = withText ? trivial(textEqual) : std::optional<double>(0.0);
        const std::optional<double> sortedTrivial = trivial(sortedEqual);
        if (textTrivial && sortedTrivial)
            return {*textTrivial, *sortedTrivial};
        textLeft.assign(textCounts.begin(), textCounts.end());
        sortedLeft.assign(sortedCounts.begin(), sortedCounts.end());
        int textMatches = 0;
        int sortedMatches = 0;
        const bool countText = !textTrivial;
        const bool countSorted = !sortedTrivial;
        for (const QStringView token : fieldTokens) {
            for (qsizetype i = 0; i + 1 < token.size(); ++i) {
                const int found = find(pairOf(token[i], token[i + 1]));
                if (found < 0)
                    continue;
                if (countText)
                    take(textLeft, found, textMatches);
                if (countSorted)
                    take(sortedLeft, found, sortedMatches);
            }
        }
        if (countText) {
            for (std::size_t i = 0; i + 1 < fieldTokens.size(); ++i)
                take(textLeft, find(pairOf(fieldTokens[i].back(), fieldTokens[i + 1].front())), textMatches);
        }
        if (countSorted) {
            for (std::size_t i = 0; i + 1 < sortedFieldTokens.size(); ++i)
                take(sortedLeft, find(pairOf(sortedFieldTokens[i].back(), sortedFieldTokens[i + 1].front())),
                     sortedMatches);
        }
        const double all = double(a + b - 2);
        result.text = textTrivial ? *textTrivial : 2.0 * textMatches / all;
        result.sorted = sortedTrivial ? *sortedTrivial : 2.0 * sortedMatches / all;
        return result;
    }
};

} // namespace search_relevance_detail

namespace {

double scoreNormalizedField(NormalizedSearchQuery &query, const QString &field)
{
    const QString &q = query.text();
    if (field == q)
        return 1000;
    if (field.startsWith(q))
        return 900 + lengthCloseness(q, field);
    if (field.contains(q))
        return 800 + lengthCloseness(q, field);
    NormalizedSearchQuery::Scoring &scoring = query.scoring();
    const QStringList &queryTokens = query.tokens();
    if (!scoring.prepared)
        scoring.prepare(q, query.sortedTokens());
    tokenViewsOf(field, scoring.fieldTokens);
    const std::vector<QStringView> &fieldTokens = scoring.fieldTokens;
    if (queryTokens.isEmpty() || fieldTokens.empty())
        return 0;
    int matched = 0;
    for (const QString &token : queryTokens) {
        const std::u16string_view wanted = units(token);
        if (std::any_of(fieldTokens.begin(), fieldTokens.end(),
                        [wanted](QStringView fieldToken) { return units(fieldToken) == wanted; }))
            ++matched;
    }
    scoring.sortedFieldTokens.assign(fieldTokens.begin(), fieldTokens.end());
    std::sort(scoring.sortedFieldTokens.begin(), scoring.sortedFieldTokens.end(),
              [](QStringView x, QStringView y) { return units(x) < units(y); });
    // Every token matched: 700 and up, which no fuzzy score (at most 650)
    // reaches, so the text form's similarity does not count.
    const bool allMatched = matched == queryTokens.size();
    const auto similarity = scoring.similarities(!allMatched);
    if (allMatched)
        return 700 + 100 * similarity.sorted;
    const double fuzzy = 650 * std::max(similarity.text, similarity.sorted);
    if (matched == 0)
        return fuzzy;
    return std::max(fuzzy, 400 + 100.0 * matched / double(queryTokens.size()));
}

constexpr std::array<double, 5> kFieldWeights{1.0, 0.98, 0.96, 0.9, 0.8};

} // namespace

QString normalizeSearchText(const std::optional<QString> &value)
{
    QString text;
    normalizeInto(value, text);
    return text;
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

NormalizedSearchQuery::~NormalizedSearchQuery() = default;

NormalizedSearchQuery::Scoring &NormalizedSearchQuery::scoring()
{
    if (!m_scoring)
        m_scoring = std::make_unique<Scoring>();
    return *m_scoring;
}

double scoreSearchFields(const SearchFields &fields, NormalizedSearchQuery &query)
{
    std::array<QString, 5> &normalized = query.scoring().fields;
    static_assert(std::tuple_size_v<SearchFields> == std::tuple_size_v<std::decay_t<decltype(normalized)>>);
    double best = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // No field scores above 1000 and the weights fall: once the best
        // reaches what a field could give at most, no later field can win.
        if (best >= 1000 * kFieldWeights[i])
            break;
        QString &field = normalized[i];
        normalizeInto(*fields[i], field);
        if (field.isEmpty())
            continue;
        // A field that reads as an earlier one (a sort title equal to the
        // title) scores as it did, at a lower weight: it cannot win.
        if (std::any_of(normalized.begin(), normalized.begin() + qsizetype(i),
                        [&field](const QString &earlier) { return earlier == field; }))
            continue;
        best = std::max(best, scoreNormalizedField(query, field) * kFieldWeights[i]);
    }
    return best;
}

} // namespace search_relevance_detail

} // namespace zorvan
