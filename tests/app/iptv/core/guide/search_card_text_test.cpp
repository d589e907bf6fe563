/*
 * Checks the text on a search result's card, which depends on the section, the hit's programme and
 * the current time. A helper builds a hit, with or without a programme, and the expected card is
 * compared as one value, so a difference in any compared field fails the case. The text forms are
 * tested too, since they are what a failing case prints.
 */
#include "app/iptv/core/guide/search_card_text.h"

#include "app/i18n/locale_settings.h"
#include <QDateTime>
#include <QSet>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Today's local 20:00, so the clock texts read the same in every zone.
qint64 cardEvening()
{
    // The date is fixed, so the result doesn't depend on the day of the run. With no zone given,
    // QDateTime takes the time as local, the same zone in which the card formats it.
    return QDateTime(QDate(2026, 3, 10), QTime(20, 0)).toMSecsSinceEpoch();
}

// The pair is the programme's start and end in milliseconds. Without it the hit has a channel but
// no programme, the case of a channel that has no guide data.
SearchHit cardHit(std::optional<std::pair<qint64, qint64>> airing)
{
    SearchHit hit;
    hit.channel.playlistId = QStringLiteral("p");
    hit.channel.id = QStringLiteral("1");
    hit.channel.name = QStringLiteral("News 24");
    hit.channel.number = 101;
    if (airing) {
        Programme programme;
        // The programme carries the same playlist and channel ids as the hit's channel, so the two
        // belong together.
        programme.playlistId = QStringLiteral("p");
        programme.channelId = QStringLiteral("1");
        programme.startMs = airing->first;
        programme.endMs = airing->second;
        programme.title = QStringLiteral("Headlines");
        hit.programme = programme;
    }
    return hit;
}

TEST(SearchCardTextTest, TheCardOfAHitFollowsItsSectionAndTheTime)
{
    const qint64 start = cardEvening();
    // 90 minutes, so the card at the start says 1h 30m left and 45 minutes in is exactly half.
    const qint64 end = start + 90 * 60'000;
    const QString range = QStringLiteral("20:00 \u2013 21:30");
    struct Case
    {
        const char *name;
        SearchSection section;
        // Start and end, or empty for a channel without a programme.
        std::optional<std::pair<qint64, qint64>> programme;
        qint64 now;
        SearchCardText expected;
    };
    // A programme is live from its start up to, but not including, its end: at the start progress
    // is 0.0, at 45 of 90 minutes 0.5, and at the end only the range remains. The "later" section
    // goes by its own rule: it shows when the programme starts or started and is not live even a
    // minute after the start. Without a programme the card shows a dimmed notice and no timing.
    const Case cases[] = {
            {"starting exactly now is live",
             SearchSection::onNow,
             std::pair{start, end},
             start,
             {QStringLiteral("NEWS 24 \u00B7 101"), true, QStringLiteral("Headlines"), false,
              SearchCardAiring{range, 0.0, QStringLiteral("1h 30m left")}}},
            {"half way through",
             SearchSection::channels,
             std::pair{start, end},
             start + 45 * 60'000,
             {QStringLiteral("NEWS 24 \u00B7 101"), true, QStringLiteral("Headlines"), false,
              SearchCardAiring{range, 0.5, QStringLiteral("45m left")}}},
            {"ending exactly now is only its range",
             SearchSection::onNow,
             std::pair{start, end},
             end,
             {QStringLiteral("NEWS 24 \u00B7 101"), false, QStringLiteral("Headlines"), false, SearchCardRange{range}}},
            {"later: when it starts, never live",
             SearchSection::later,
             std::pair{start, end},
             start - 25 * 60'000,
             {QStringLiteral("NEWS 24 \u00B7 101"), false, QStringLiteral("Headlines"), false,
              SearchCardStarts{QStringLiteral("Starts 20:00 \u00B7 in 25 min")}}},
            {"later but already begun",
             SearchSection::later,
             std::pair{start, end},
             start + 60'000,
             {QStringLiteral("NEWS 24 \u00B7 101"), false, QStringLiteral("Headlines"), false,
              SearchCardStarts{QStringLiteral("Started 20:00")}}},
            {"a channel without guide data",
             SearchSection::channels,
             std::nullopt,
             start,
             {QStringLiteral("NEWS 24 \u00B7 101"), false, QStringLiteral("No guide information"), true, std::nullopt}},
    };
    // Kept in a variable because the translations are used by reference through the whole loop.
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    for (const Case &c : cases) {
        // The 24-hour clock matches the expected strings, which have no AM or PM.
        const SearchCardText card =
                SearchCardText::of(texts, c.section, cardHit(c.programme), c.now, /*use24Hour=*/true);
        EXPECT_EQ(card, c.expected) << c.name << ": " << card.toString().toStdString();
    }
}

TEST(SearchCardTextTest, TextFormsNameEveryField)
{
    // 0.25 has an exact binary form, so its printed text is short and predictable.
    const SearchCardText card{QStringLiteral("NEWS"), true, QStringLiteral("Headlines"), false,
                              SearchCardAiring{QStringLiteral("20:00 \u2013 21:30"), 0.25, QStringLiteral("5m left")}};
    EXPECT_EQ(card.toString(),
              QStringLiteral("SearchCardText(NEWS, live: true, Headlines, dim: false, "
                             "SearchCardAiring(20:00 \u2013 21:30, 0.25, 5m left))"));
    // The empty last field is a card without timing, which is printed as null.
    EXPECT_EQ(SearchCardText({QStringLiteral("NEWS"), false, QStringLiteral("No guide information"), true, {}})
                      .toString(),
              QStringLiteral("SearchCardText(NEWS, live: false, No guide information, dim: true, null)"));
    // Converted to SearchCardTiming first, so the check covers printing through the common type,
    // which has to pick the form of the value it holds.
    EXPECT_EQ(toString(SearchCardTiming(SearchCardStarts{QStringLiteral("Started 9:00 PM")})),
              QStringLiteral("SearchCardStarts(Started 9:00 PM)"));
    EXPECT_EQ(toString(SearchCardTiming(SearchCardRange{QStringLiteral("8:00 \u2013 9:30 PM")})),
              QStringLiteral("SearchCardRange(8:00 \u2013 9:30 PM)"));
    EXPECT_EQ(toString(SearchSection::later), QStringLiteral("SearchSection.later"));
    // The progress is not part of the line; just the range and the time left are joined.
    EXPECT_EQ(timingLine(SearchCardAiring{QStringLiteral("20:00 \u2013 21:30"), 0.5, QStringLiteral("45m left")}),
              QStringLiteral("20:00 \u2013 21:30 \u00B7 45m left"));

    // Airing values differing in any one field are told apart.
    const QSet<SearchCardAiring> airings{
            SearchCardAiring{QStringLiteral("a"), 0.5, QStringLiteral("r")},
            SearchCardAiring{QStringLiteral("b"), 0.5, QStringLiteral("r")},
            SearchCardAiring{QStringLiteral("a"), 0.6, QStringLiteral("r")},
            SearchCardAiring{QStringLiteral("a"), 0.5, QStringLiteral("s")},
            SearchCardAiring{QStringLiteral("a"), 0.5, QStringLiteral("r")},
    };
    // Five values go in and the last equals the first, so four remain. Fewer would mean that a
    // field is ignored in the comparison; five would mean that equal values are not recognised as
    // equal.
    EXPECT_EQ(airings.size(), 4);
}

} // namespace
} // namespace zorvan
