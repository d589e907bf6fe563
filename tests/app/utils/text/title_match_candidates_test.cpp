// The title candidates a library lookup is asked with, and the season and part
// suffixes taken off a title.

#include "app/utils/text/title_match_candidates.h"

#include <gtest/gtest.h>

#include <vector>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::title_match_candidates_tests {

// A null result means that nothing was cut, which is different from a title that was shortened.
// The comparison is on the optional itself, so a row with std::nullopt fails if the title is
// returned unchanged.
TEST(TitleMatchCandidates, StrippedForms)
{
    struct Case
    {
        QString title;
        std::optional<QString> stripped;
    };
    // Suffixes are taken off repeatedly: "Attack on Titan Season 3 Part 2" loses both the part and
    // the season. Case doesn't matter for finding a suffix, and what is left keeps its own case. A
    // bare number at the end goes too, even when it belongs to the name, as in "Blade Runner
    // 2049". In "Part 2" and "Season 2" no title stands before the word, so only the number is
    // removed and the word remains.
    const std::vector<Case> cases = {
            {QStringLiteral("Kingdom 2nd Season"), QStringLiteral("Kingdom")},
            {QStringLiteral("Re:Zero Final Season"), QStringLiteral("Re:Zero")},
            {QStringLiteral("Vinland Saga Cour 2"), QStringLiteral("Vinland Saga")},
            {QStringLiteral("Kaguya-sama Part II"), QStringLiteral("Kaguya-sama")},
            {QStringLiteral("Bungo Stray Dogs Act.3"), QStringLiteral("Bungo Stray Dogs")},
            {QStringLiteral("Rocky IV"), QStringLiteral("Rocky")},
            // The numeral goes first, then the number left at the end.
            {QStringLiteral("Mob Psycho 100 II"), QStringLiteral("Mob Psycho")},
            {QStringLiteral("Attack on Titan Season 3 Part 2"), QStringLiteral("Attack on Titan")},
            {QStringLiteral("ATTACK ON TITAN SEASON 2"), QStringLiteral("ATTACK ON TITAN")},
            {QStringLiteral("Blade Runner 2049"), QStringLiteral("Blade Runner")},
            {QStringLiteral("Part 2"), QStringLiteral("Part")},
            // A numbered noun keeps its number.
            {QStringLiteral("Detective Conan Episode 1000"), std::nullopt},
            {QStringLiteral("Toradora Vol. 2"), std::nullopt},
            {QStringLiteral("One Piece"), std::nullopt},
            {QStringLiteral("1917"), std::nullopt},
            {QStringLiteral("Season 2"), QStringLiteral("Season")},
            {QString(), std::nullopt},
            // Digits of other scripts are not numbers here.
            {QStringLiteral("Title \u0663"), std::nullopt},
            {QStringLiteral("Title \uFF12"), std::nullopt},
            // A suffix must stand after a space.
            {QStringLiteral("Seasonal Part2x"), std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(stripSeasonSuffix(c.title), c.stripped) << c.title.toStdString();
}

// The order of the result matters as much as its content: titles are taken in input order, and a
// title comes before its own stripped form.
TEST(TitleMatchCandidates, AtMostTwoDistinctNormalisedCandidates)
{
    struct Case
    {
        const char *name;
        // Entries may be null, as a title can be absent from its source.
        QList<std::optional<QString>> titles;
        QStringList expected;
    };
    const std::vector<Case> cases = {
            {"a title and its stripped form leave no room for the next title",
             {QStringLiteral("Attack on Titan Season 3 Part 2"), QStringLiteral("Shingeki no Kyojin 3")},
             {QStringLiteral("Attack on Titan Season 3 Part 2"), QStringLiteral("Attack on Titan")}},
            {"a title differing only in case is skipped",
             {QStringLiteral("One Piece"), QStringLiteral("ONE PIECE"), QStringLiteral("Wan Pisu")},
             {QStringLiteral("One Piece"), QStringLiteral("Wan Pisu")}},
            {"typographic quotes and case make no second candidate",
             {QStringLiteral("Frieren\u2019s Journey"), QStringLiteral("frieren's journey")},
             {QStringLiteral("Frieren's Journey")}},
            {"none and blank titles are skipped",
             {std::nullopt, QStringLiteral("   "), QStringLiteral(" Dr. Stone ")},
             {QStringLiteral("Dr. Stone")}},
            {"full-width punctuation, dashes and the middle dot are made plain",
             {QStringLiteral("Re\uFF1AZero \u2013 Starting Life"), QStringLiteral("Fate\u30FBZero\uFF01\uFF1F")},
             {QStringLiteral("Re:Zero - Starting Life"), QStringLiteral("Fate Zero!?")}},
            {"double quotes and the em dash",
             {QStringLiteral("\u201CHello\u201D \u2014 World")},
             {QStringLiteral("\"Hello\" - World")}},
            {"a later title's stripped form fills the second place",
             {QStringLiteral("Kingdom"), QStringLiteral("KINGDOM"), QStringLiteral("Kingdom 2nd Season")},
             {QStringLiteral("Kingdom"), QStringLiteral("Kingdom 2nd Season")}},
            {"nothing in, nothing out", {}, {}},
    };
    // The row's name is printed on failure, since the lists alone don't tell which rule was
    // broken.
    for (const Case &c : cases)
        EXPECT_EQ(titleMatchCandidates(c.titles), c.expected) << c.name;
}

} // namespace zorvan::test::title_match_candidates_tests
