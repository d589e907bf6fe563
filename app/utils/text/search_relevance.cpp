#include "app/utils/text/search_relevance.h"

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

// The code units of a text, compared in code-unit order.
std::u16string_view units(QStringView text)
{
    return {reinterpret_cast<const char16_t *>(text.utf16()), std::size_t(text.size())};
}

// The first four code units of a token, the first in the highest bits and
// zero after its end. Tokens of different keys order as their keys do, and
// tokens of equal keys and the same length of at most four units are equal.
quint64 keyOf(QStringView token)
{
    quint64 key = 0;
    const qsizetype n = std::min<qsizetype>(token.size(), 4);
    for (qsizetype i = 0; i < n; ++i)
        key |= quint64(token[i].unicode()) << (48 - 16 * i);
    return key;
}

struct Token
{
    QStringView text;
    quint64 key = 0;
};

bool sameToken(const Token &x, const Token &y)
{
    return x.key == y.key && x.text.size() == y.text.size() && (x.text.size() <= 4 || units(x.text) == units(y.text));
}

bool tokenBefore(const Token &x, const Token &y)
{
    if (x.key != y.key)
        return x.key < y.key;
    return units(x.text) < units(y.text);
}

// The normalised form of a text of ASCII characters only, written into
// `out` (its capacity is kept): every run of separators one space, none at
// either end; with `WithTokens` also its tokens, as views into `out`. False,
// with `out` and the tokens undefined, at the first other character.
template <bool WithTokens>
bool normalizeAsciiInto(QStringView text, QString &out, std::vector<Token> *tokens = nullptr)
{
    out.resize(text.size());
    // Shrinking `out` at the end keeps its buffer, so the views stay valid.
    QChar *to = out.data();
    qsizetype length = 0;
    qsizetype tokenStart = 0;
    quint64 key = 0;
    bool pendingSpace = false;
    if constexpr (WithTokens)
        tokens->clear();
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
            if constexpr (WithTokens) {
                tokens->push_back({QStringView(to + tokenStart, length - tokenStart), key});
                tokenStart = length + 1;
                key = 0;
            }
            to[length++] = QLatin1Char(' ');
            pendingSpace = false;
        }
        if constexpr (WithTokens) {
            const qsizetype at = length - tokenStart;
            if (at < 4)
                key |= quint64(form) << (48 - 16 * at);
        }
        to[length++] = QChar(form);
    }
    if constexpr (WithTokens) {
        if (length > tokenStart)
            tokens->push_back({QStringView(to + tokenStart, length - tokenStart), key});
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
    if (!normalizeAsciiInto<false>(*value, out))
        out = normalizeGeneral(*value);
}

// normalizeInto, and true with the tokens of `out` in `tokens` when it
// could make them on the way (an ASCII text).
bool normalizeWithTokensInto(const std::optional<QString> &value, QString &out, std::vector<Token> &tokens)
{
    if (!value || value->isEmpty()) {
        out.resize(0);
        tokens.clear();
        return true;
    }
    if (normalizeAsciiInto<true>(*value, out, &tokens))
        return true;
    out = normalizeGeneral(*value);
    return false;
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

// The tokens of a normalised text.
void tokensInto(QStringView normalized, std::vector<Token> &out)
{
    out.clear();
    qsizetype start = 0;
    const qsizetype size = normalized.size();
    for (qsizetype i = 0; i <= size; ++i) {
        if (i == size || normalized[i] == QLatin1Char(' ')) {
            if (i > start) {
                const QStringView token = normalized.sliced(start, i - start);
                out.push_back({token, keyOf(token)});
            }
            start = i + 1;
        }
    }
}

// Code-unit order; a field has a handful of tokens.
void sortTokens(std::vector<Token> &tokens)
{
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        const Token moving = tokens[i];
        std::size_t at = i;
        for (; at > 0 && tokenBefore(moving, tokens[at - 1]); --at)
            tokens[at] = tokens[at - 1];
        tokens[at] = moving;
    }
}

double lengthCloseness(qsizetype a, qsizetype b)
{
    const qsizetype longer = std::max(a, b);
    if (longer == 0)
        return 0;
    const double difference = double(std::abs(a - b));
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

} // namespace

namespace search_relevance_detail {

// What the similarity needs of the query, made once per ranking call: the
// query text and its sorted tokens without spaces, and the adjacent UTF-16
// pairs of both, each distinct pair once with how often it occurs in each
// form, found directly for a pair of two ASCII units and else through a
// small open-addressed table (at most a quarter full), made when a field
// first reaches the token rule. The field buffers are reused from field to
// field.
struct NormalizedSearchQuery::Scoring
{
    std::u16string textCompact;
    std::u16string sortedCompact;
    std::vector<quint32> pairs;
    std::vector<int> textCounts;
    std::vector<int> sortedCounts;
    std::vector<int> table; // index into pairs, -1 for none
    int shift = 32;
    // For a pair of two ASCII units (first << 7 | second): 0 when the query
    // has no such pair, else its index in pairs plus 1, kInTable when that
    // does not fit.
    std::vector<quint8> asciiPairs;
    static constexpr quint8 kInTable = 255;
    // For an ASCII unit, the ASCII units that follow it in a pair of the
    // query, as bits; all set for one that a non-ASCII unit follows.
    std::array<std::array<quint64, 2>, 128> asciiFollowers{};
    std::vector<Token> queryTokens;

    // The fields of the item being scored, normalised.
    std::array<QString, 5> fields;
    std::vector<Token> fieldTokens;
    std::vector<Token> sortedFieldTokens;
    // What is left of a query pair's counts for the field being scored,
    // valid where its stamp is the field's.
    struct Left
    {
        quint32 stamp = 0;
        int text = 0;
        int sorted = 0;
    };
    std::vector<Left> left;
    quint32 stamp = 0;

    bool prepared = false;

    void prepare(const QString &text, const QString &sortedTokens, const QStringList &tokens)
    {
        prepared = true;
        queryTokens.clear();
        for (const QString &token : tokens)
            queryTokens.push_back({token, keyOf(token)});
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
        asciiPairs.assign(std::size_t(128 * 128), 0);
        for (std::size_t i = 0; i < pairs.size(); ++i) {
            const quint32 first = pairs[i] >> 16;
            const quint32 second = pairs[i] & 0xffff;
            if (first < 0x80 && second >= 0x80)
                asciiFollowers[first] = {~quint64(0), ~quint64(0)};
            else if (first < 0x80)
                asciiFollowers[first][second >> 6] |= quint64(1) << (second & 63);
            if (first < 0x80 && second < 0x80)
                asciiPairs[first << 7 | second] = i + 1 < kInTable ? quint8(i + 1) : kInTable;
        }
        left.assign(pairs.size(), Left{});
    }

    // The index of `pair` in pairs, -1 when the query has no such pair.
    int find(QChar firstUnit, QChar secondUnit) const
    {
        const char16_t first = firstUnit.unicode();
        const char16_t second = secondUnit.unicode();
        if ((first | second) < 0x80) {
            const quint8 entry = asciiPairs[quint32(first) << 7 | second];
            if (entry != kInTable)
                return int(entry) - 1;
        }
        const quint32 pair = (quint32(first) << 16) | second;
        const std::size_t mask = table.size() - 1;
        for (std::size_t slot = (pair * 2654435761u) >> shift;; slot = (slot + 1) & mask) {
            const int at = table[slot];
            if (at < 0 || pairs[std::size_t(at)] == pair)
                return at;
        }
    }

    // False when no pair of a token's last unit and a token's first unit,
    // in any order, is one of the query's; so none across tokens is.
    bool mayMatchAcross(const std::vector<Token> &tokens) const
    {
        std::array<quint64, 2> firsts{};
        for (const Token &token : tokens) {
            const char16_t first = token.text.front().unicode();
            if (first >= 0x80)
                return true;
            firsts[first >> 6] |= quint64(1) << (first & 63);
        }
        for (const Token &token : tokens) {
            const char16_t last = token.text.back().unicode();
            if (last >= 0x80)
                return true;
            const std::array<quint64, 2> &followers = asciiFollowers[last];
            if ((followers[0] & firsts[0]) | (followers[1] & firsts[1]))
                return true;
        }
        return false;
    }

    // A new field: every pair's counts are whole again.
    void restart()
    {
        if (++stamp == 0) {
            left.assign(left.size(), Left{});
            stamp = 1;
        }
    }

    Left &leftOf(int at)
    {
        const std::size_t i = std::size_t(at);
        Left &entry = left[i];
        if (entry.stamp != stamp)
            entry = {stamp, textCounts[i], sortedCounts[i]};
        return entry;
    }

    // A pair of the field's text form uses up one left of the query's text
    // form, a pair of its sorted form one of the sorted form.
    static void take(int &left, int &matches)
    {
        if (left > 0) {
            --left;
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
    // sorted tokens (`sortedFieldTokens`, when `sorted`: else no pair across
    // them can match and the lengths differ): both empty 1, one empty 0, equal
    // 1, either of length 1 gives 0, else twice the pairs the two share (as
    // multisets) over all pairs. The pairs inside a token are the same in
    // both orders and looked up once; only those across tokens differ.
    // Without `withText` only the sorted form is worked out.
    Similarities similarities(bool withText, bool sorted)
    {
        // Both forms of a text have the same length.
        const std::size_t a = textCompact.size();
        std::size_t b = 0;
        for (const Token &token : fieldTokens)
            b += std::size_t(token.text.size());
        const auto spells = [b](const std::vector<Token> &tokens, const std::u16string &compact) {
            if (b != compact.size())
                return false;
            std::size_t at = 0;
            for (const Token &token : tokens) {
                if (units(token.text) != std::u16string_view(compact).substr(at, std::size_t(token.text.size())))
                    return false;
                at += std::size_t(token.text.size());
            }
            return true;
        };
        const bool textEqual = withText && spells(fieldTokens, textCompact);
        const bool sortedEqual = sorted && spells(sortedFieldTokens, sortedCompact);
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
        restart();
        int textMatches = 0;
        int sortedMatches = 0;
        const bool countText = !textTrivial;
        const bool countSorted = !sortedTrivial;
        for (const Token &token : fieldTokens) {
            const QStringView text = token.text;
            for (qsizetype i = 0; i + 1 < text.size(); ++i) {
                const int found = find(text[i], text[i + 1]);
                if (found < 0)
                    continue;
                Left &entry = leftOf(found);
                if (countText)
                    take(entry.text, textMatches);
                if (countSorted)
                    take(entry.sorted, sortedMatches);
            }
        }
        const auto across = [this](const std::vector<Token> &tokens, int Left::*form, int &matches) {
            for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
                const int found = find(tokens[i].text.back(), tokens[i + 1].text.front());
                if (found >= 0)
                    take(leftOf(found).*form, matches);
            }
        };
        if (countText)
            across(fieldTokens, &Left::text, textMatches);
        if (countSorted && sorted)
            across(sortedFieldTokens, &Left::sorted, sortedMatches);
        const double all = double(a + b - 2);
        result.text = textTrivial ? *textTrivial : 2.0 * textMatches / all;
        result.sorted = sortedTrivial ? *sortedTrivial : 2.0 * sortedMatches / all;
        return result;
    }
};

} // namespace search_relevance_detail

namespace {

// The most the token rule gives: every token matched and the sorted forms
// alike.
constexpr double kTokenRuleBest = 800;

// The field's score, or nothing when it would come from the token rule and
// `tokenRuleNeeded` says it cannot matter.
template <typename TokenRuleNeeded>
std::optional<double> scoreNormalizedField(NormalizedSearchQuery &query, QStringView field, bool tokensReady,
                                           const TokenRuleNeeded &tokenRuleNeeded)
{
    const QStringView q = query.text();
    const std::u16string_view wanted = units(q);
    const std::u16string_view text = units(field);
    if (text.size() >= wanted.size() && text.substr(0, wanted.size()) == wanted) {
        if (text.size() == wanted.size())
            return 1000;
        return 900 + lengthCloseness(q.size(), field.size());
    }
    if (text.size() > wanted.size() && text.find(wanted, 1) != std::u16string_view::npos)
        return 800 + lengthCloseness(q.size(), field.size());
    if (!tokenRuleNeeded())
        return std::nullopt;
    NormalizedSearchQuery::Scoring &scoring = query.scoring();
    if (!scoring.prepared)
        scoring.prepare(query.text(), query.sortedTokens(), query.tokens());
    if (!tokensReady)
        tokensInto(field, scoring.fieldTokens);
    const std::vector<Token> &fieldTokens = scoring.fieldTokens;
    const std::vector<Token> &queryTokens = scoring.queryTokens;
    if (queryTokens.empty() || fieldTokens.empty())
        return 0;
    std::size_t matched = 0;
    for (const Token &token : queryTokens) {
        if (std::any_of(fieldTokens.begin(), fieldTokens.end(),
                        [&token](const Token &fieldToken) { return sameToken(token, fieldToken); }))
            ++matched;
    }
    // The sorted form differs from the text form only in the pairs across
    // tokens, and can equal the query's only at the same length.
    qsizetype compactLength = 0;
    for (const Token &token : fieldTokens)
        compactLength += token.text.size();
    const bool sorted = compactLength == qsizetype(scoring.sortedCompact.size()) || scoring.mayMatchAcross(fieldTokens);
    if (sorted) {
        scoring.sortedFieldTokens.assign(fieldTokens.begin(), fieldTokens.end());
        sortTokens(scoring.sortedFieldTokens);
    }
    // Every token matched: 700 and up, which no fuzzy score (at most 650)
    // reaches, so the text form's similarity does not count.
    const bool allMatched = matched == queryTokens.size();
    const auto similarity = scoring.similarities(!allMatched, sorted);
    if (allMatched)
        return 700 + 100 * similarity.sorted;
    const double fuzzy = 650 * std::max(similarity.text, similarity.sorted);
    if (matched == 0)
        return fuzzy;
    return std::max(fuzzy, 400 + 100.0 * double(matched) / double(queryTokens.size()));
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
    NormalizedSearchQuery::Scoring &scoring = query.scoring();
    std::array<QString, 5> &normalized = scoring.fields;
    static_assert(std::tuple_size_v<SearchFields> == std::tuple_size_v<std::decay_t<decltype(normalized)>>);
    double best = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        // No field scores above 1000 and the weights fall: once the best
        // reaches what a field could give at most, no later field can win.
        const double weight = kFieldWeights[i];
        if (best >= 1000 * weight)
            break;
        QString &field = normalized[i];
        const bool tokensReady = normalizeWithTokensInto(*fields[i], field, scoring.fieldTokens);
        if (field.isEmpty())
            continue;
        // A field that reads as an earlier one (a sort title equal to the
        // title) scores as it did, at a lower weight: it cannot win.
        if (std::any_of(normalized.begin(), normalized.begin() + qsizetype(i),
                        [&field](const QString &earlier) { return earlier == field; }))
            continue;
        // Nor can a field whose token rule cannot reach the best.
        const auto tokenRuleNeeded = [best, weight] { return best < kTokenRuleBest * weight; };
        if (const std::optional<double> score = scoreNormalizedField(query, field, tokensReady, tokenRuleNeeded))
            best = std::max(best, *score * weight);
    }
    return best;
}

} // namespace search_relevance_detail

} // namespace zorvan
