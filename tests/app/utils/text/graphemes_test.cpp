/*
 * Checks how text is cut into user-perceived characters. One table lists texts with the offsets
 * where their clusters end, and a single test takes each row through the forward walk, the
 * backward walk, the boundary query, the count and the prefix length, so the functions must agree
 * with each other as well as with the table. A second test covers offsets beyond the text and in
 * the middle of a surrogate pair.
 */
#include "app/utils/text/graphemes.h"

#include <QString>
#include <gtest/gtest.h>

#include <vector>

namespace zorvan {
namespace {

struct ClusterCase
{
    const char *name;
    std::u32string text;
    // Where each cluster ends, in UTF-16 units.
    std::vector<qsizetype> ends;
};

QString fromUcs4(const std::u32string &text)
{
    return QString::fromUcs4(text.data(), qsizetype(text.size()));
}

const std::vector<ClusterCase> &clusterCases()
{
    // Ends count UTF-16 units, not code points: the family is four emoji of two units and three
    // joiners of one, so its only end is 4 * 2 + 3 = 11.
    static const std::vector<ClusterCase> cases = {
            {"empty", U"", {}},
            {"plain letters", U"ab", {1, 2}},
            {"CR LF is one", U"a\r\nb", {1, 3, 4}},
            {"a combining accent joins its letter", U"cafe\u0301!", {1, 2, 3, 5, 6}},
            {"a skin tone joins its emoji", U"\U0001F44B\U0001F3FD", {4}},
            {"a skin tone extends even a space", U" \U0001F3FD", {3}},
            {"a joined family is one", U"\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466", {11}},
            {"toned emoji joined to another", U"\U0001F469\U0001F3FD\u200D\U0001F4BB", {7}},
            {"a joiner after a letter joins nothing after it", U"a\u200D\U0001F600", {2, 4}},
            {"a keycap", U"1\uFE0F\u20E3!", {3, 4}},
            {"a tag sequence flag", U"\U0001F3F4\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F", {14}},
            {"a variation selector joins its symbol", U"\u2764\uFE0F\u2764", {2, 3}},
            {"rainbow flag", U"\U0001F3F3\uFE0F\u200D\U0001F308", {6}},
            {"indicators pair up from the left", U"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EF", {4, 8, 10}},
            // Qt 6.4's own finder split these flags in two.
            {"a flag after an emoji", U"\U0001F600\U0001F1EF\U0001F1F5 ", {2, 6, 7}},
            {"a flag after a symbol", U"\u2764\U0001F1EF\U0001F1F5", {1, 5}},
            {"a flag after a joined pair", U"\U0001F468\u200D\U0001F469\U0001F1EF\U0001F1F5", {5, 9}},
            {"an emoji and three indicators", U"\U0001F600\U0001F1EF\U0001F1F5\U0001F1EF", {2, 6, 8}},
            {"Hangul syllable from jamo", U"\u1100\u1161\u11A8", {3}},
            {"a spacing mark joins its letter", U"\u0915\u093F", {2}},
            {"a prepended mark joins what follows", U"\u0600a", {2}},
            {"a mark after a line feed stands alone", U"\n\u0301", {1, 2}},
    };
    return cases;
}

TEST(Graphemes, BoundariesFollowTheExtendedClusterRules)
{
    for (const ClusterCase &c : clusterCases()) {
        SCOPED_TRACE(c.name);
        const QString text = fromUcs4(c.text);
        std::vector<qsizetype> forward;
        // The walk ends only if nextBoundary moves forward from every offset before the end.
        for (qsizetype p = 0; p < text.size(); p = graphemes::nextBoundary(text, p))
            forward.push_back(graphemes::nextBoundary(text, p));
        EXPECT_EQ(forward, c.ends);

        std::vector<qsizetype> backward;
        // Pushing p itself at the front records the same ascending ends as the forward walk and
        // leaves out 0, which the table doesn't list either.
        for (qsizetype p = text.size(); p > 0; p = graphemes::previousBoundary(text, p))
            backward.insert(backward.begin(), p);
        EXPECT_EQ(backward, c.ends) << "walking back makes the same cuts";

        // Starts at 1 because offset 0 is a boundary that no row lists. Offsets inside a surrogate
        // pair are visited too and must be refused.
        for (qsizetype p = 1; p < text.size(); ++p) {
            const bool expected = std::find(c.ends.begin(), c.ends.end(), p) != c.ends.end();
            EXPECT_EQ(graphemes::isBoundary(text, p), expected) << "at " << p;
        }
        EXPECT_EQ(graphemes::count(text), int(c.ends.size()));
        // The first cluster's end is also its length, and an empty text has a prefix of 0.
        EXPECT_EQ(graphemes::prefixLength(text, 1), c.ends.empty() ? 0 : c.ends.front());
        EXPECT_EQ(graphemes::prefixLength(text, int(c.ends.size()) + 1), text.size()) << "fewer clusters: all";
    }
}

TEST(Graphemes, OffsetsOutsideTheTextAreClampedAndInsideAPairGoToItsCluster)
{
    const QString text = QStringLiteral("ab");
    EXPECT_TRUE(graphemes::isBoundary(text, -3));
    EXPECT_TRUE(graphemes::isBoundary(text, 9));
    // 9 is clamped to the length 2, and the boundary before that is 1.
    EXPECT_EQ(graphemes::previousBoundary(text, 9), 1);
    EXPECT_EQ(graphemes::previousBoundary(text, 0), 0);
    EXPECT_EQ(graphemes::nextBoundary(text, -1), 1);
    // At the end there is nowhere further to go, so the offset comes back unchanged.
    EXPECT_EQ(graphemes::nextBoundary(text, 2), 2);
    EXPECT_EQ(graphemes::prefixLength(text, 0), 0);
    EXPECT_EQ(graphemes::count(QString()), 0);

    // Inside a surrogate pair: the boundaries around the pair's cluster.
    const QString emoji = QString::fromUcs4(U" \U0001F600\U0001F1EF\U0001F1F5");
    // The space is unit 0, the emoji units 1 and 2, and the flag units 3 to 6, so offsets 2, 4 and
    // 6 each fall inside a surrogate pair.
    EXPECT_FALSE(graphemes::isBoundary(emoji, 2));
    EXPECT_EQ(graphemes::previousBoundary(emoji, 2), 1) << "the pair's start, not the space before it";
    EXPECT_EQ(graphemes::nextBoundary(emoji, 2), 3);
    EXPECT_EQ(graphemes::previousBoundary(emoji, 4), 3);
    EXPECT_EQ(graphemes::previousBoundary(emoji, 6), 3) << "inside the second indicator of a flag";
}

} // namespace
} // namespace zorvan
