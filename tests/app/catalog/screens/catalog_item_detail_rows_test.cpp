// The blocks of a catalog entry's detail page and their texts: the value
// joining, the stats chips, facts, ratings, schedule and crew of rich and bare
// entries, the grid columns by width, and the rows model following the state
// (a bare entry, spoiler tags revealed, a detail that arrives later).

#include "app/catalog/screens/catalog_item_detail_rows.h"
#include "app/catalog/screens/catalog_item_detail_state.h"
#include "app/catalog/services/catalog_source.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/number_formats.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/enum_names.h"
#include "app/utils/text/country_codes.h"
#include "app/widgets/dialogs/update_notice.h"
#include "tests/support/event_loop.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::catalog_item_detail_rows_tests {

using namespace Qt::StringLiterals;

// A source whose detail answer waits for the test.
class ScriptedSource final : public CatalogSource
{
public:
    explicit ScriptedSource(CatalogSourceId id) : m_id(id) {}

    CatalogSourceId id() const override { return m_id; }
    QString displayName() const override { return enumName(m_id); }
    QList<CatalogRowId> supportedRows() const override { return {}; }
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId, int, int) override { co_return CatalogPage(); }
    QCoro::Task<QList<CatalogItem>> search(QString) override { co_return QList<CatalogItem>(); }
    // The same promise answers whichever item is asked for. Until a test completes it, the
    // coroutine stays suspended at the await and the page keeps showing the entry it was opened
    // with.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem) override
    {
        // The future is held in a named local, so it lives in the coroutine frame across the
        // suspension.
        const SharedFuture<CatalogDetail> answer = detail.future();
        co_return co_await answer;
    }
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind, ExternalIds) override
    {
        co_return std::nullopt;
    }
    void dispose() override { m_changes.dispose(); }
    WatchlistChangeNotifier &watchlistChanges() override { return m_changes; }
    // Together with the environment's null watchlist source, this keeps the watchlist out of these
    // tests.
    bool supportsWatchlist() const override { return false; }
    QCoro::Task<void> ensureWatchlistLoaded() override { co_return; }
    std::optional<bool> isOnWatchlist(MediaKind, const CatalogItemIds &) const override { return std::nullopt; }
    QCoro::Task<void> addToWatchlist(MediaKind, CatalogItemIds) override { co_return; }
    QCoro::Task<void> removeFromWatchlist(MediaKind, CatalogItemIds) override { co_return; }

    // Public so that a test decides when the detail arrives: it completes the promise with
    // setValue and then drains the event loop.
    Promise<CatalogDetail> detail;

private:
    CatalogSourceId m_id;
    WatchlistChangeNotifier m_changes;
};

// Refuses every address, so nothing in these tests can open a browser.
struct NoLauncher final : UrlLauncher
{
    bool canLaunch(const QUrl &) override { return false; }
    bool launch(const QUrl &) override { return false; }
};

// Sources as the test sets them; no library copies; records nothing else.
class PageEnvironment final : public CatalogItemDetailEnvironment
{
public:
    // The reference points into the locale member below, so the environment has to outlive
    // whatever was built with these texts.
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    // Reads the public list at call time. A test that wants a detail load must fill it before the
    // page starts, because an empty list leaves the entry with nobody to ask.
    QList<std::shared_ptr<CatalogSource>> connectedSources() const override { return sources; }
    std::shared_ptr<CatalogSource> watchlistSourceFor(const CatalogItem &) const override { return nullptr; }
    std::shared_ptr<CatalogSource> requestSourceFor(MediaKind) const override { return nullptr; }
    // Answers at once with no copies, which is why the library block already reads notInLibrary
    // after the first drain instead of still checking.
    QCoro::Task<QList<MediaItem>> matchLibrary(CatalogItem) override { co_return QList<MediaItem>(); }
    UrlLauncher &urlLauncher() override { return launcher; }
    // With no scheduler here, the page has to cope with a null pointer and cannot wait for a
    // frame.
    FrameScheduler *frames() const override { return nullptr; }
    void showErrorSnackBar(const QString &) override {}
    QCoro::Task<void> showRequestSheet(std::shared_ptr<CatalogSource>, MediaKind, QString, qint64) override
    {
        co_return;
    }
    QCoro::Task<void> openLibraryItem(MediaItem) override { co_return; }
    bool consumeHandledBack() override { return false; }
    void closePage() override {}

    i18n::LocaleSettings locale;
    QList<std::shared_ptr<CatalogSource>> sources;
    NoLauncher launcher;
};

// A moment in UTC, so that the countdowns computed from it do not depend on the time zone of the
// machine running the tests. The hour defaults to noon.
QDateTime utc(int year, int month, int day, int hour = 12)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0), QTimeZone::utc());
}

// The smallest entry the tests use: a source, a kind, a title and one id. Each test adds just the
// fields it is about, so any block or chip beyond the basic ones comes from those fields.
CatalogItem bare(QString title = u"Heat"_s)
{
    return CatalogItem{.source = CatalogSourceId::trakt, .kind = MediaKind::movie, .title = title, .ids = {.trakt = 1}};
}

// Keeps the order and drops the lead and logo of each chip; tests that care about those look at
// the chips themselves.
QStringList textsOf(const QList<CatalogDetailChip> &chips)
{
    QStringList texts;
    for (const CatalogDetailChip &chip : chips)
        texts << chip.text;
    return texts;
}

// Writes each fact as "label: value", for example "Country: United States", so one list comparison
// covers the labels, the values and their order.
QStringList linesOf(const QList<CatalogDetailFact> &facts)
{
    QStringList lines;
    for (const CatalogDetailFact &fact : facts)
        lines << fact.label + u": "_s + fact.value;
    return lines;
}

// The expected texts are written in English, so these tests depend on a default-constructed
// LocaleSettings giving the English translations.
class CatalogDetailTexts : public ::testing::Test
{
protected:
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    i18n::LocaleSettings locale;
};

TEST_F(CatalogDetailTexts, JoiningTrimsDropsBlanksAndRepeatsAfterTheDisplayName)
{
    const auto country = [](const QString &code) -> std::optional<QString> {
        return CountryCodes::getDisplayName(code);
    };
    // Covers the three outcomes of a lookup: no name, a blank name and a real one. The spelled-out
    // return type is needed because the three returns have different types and could not be
    // deduced.
    const auto unknownIsNone = [](const QString &code) -> std::optional<QString> {
        if (code == u"x"_s)
            return std::nullopt;
        if (code == u"blank"_s)
            return u"  "_s;
        return code.toUpper();
    };
    struct Case
    {
        QStringList values;
        // An empty function stands for no lookup at all: the trimmed values are then joined as
        // they are.
        std::function<std::optional<QString>(const QString &)> displayName;
        std::optional<QString> joined;
    };
    // A list with nothing left gives no value, not an empty text. Repeats are compared with case,
    // so "heat" stays beside "Heat". In the country case "us" and "US" differ as codes, but both
    // become United States and the second is dropped; " gb" is trimmed before its lookup.
    const QList<Case> cases = {
            {{}, {}, std::nullopt},
            {{u"  "_s, u""_s}, {}, std::nullopt},
            {{u"Heat"_s, u" Heat "_s, u"Heat 2"_s, u"heat"_s}, {}, u"Heat • Heat 2 • heat"_s},
            {{u"us"_s, u"US"_s, u" gb"_s}, country, u"United States • United Kingdom"_s},
            // No name keeps the trimmed value; a blank name drops the value.
            {{u" x "_s, u"blank"_s, u"a"_s}, unknownIsNone, u"x • A"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(joinCatalogValues(c.values, c.displayName), c.joined) << c.values.join(u'|').toStdString();
}

TEST_F(CatalogDetailTexts, NumbersDatesAndWeekdaysFollowTheEnglishLocale)
{
    // Counts below a thousand stay as they are; from there one decimal and a letter are enough:
    // 1234 becomes 1.2K.
    EXPECT_EQ(formatCompactNumber(texts(), 950), u"950"_s);
    EXPECT_EQ(formatCompactNumber(texts(), 1234), u"1.2K"_s);
    EXPECT_EQ(formatCompactNumber(texts(), 2'500'000), u"2.5M"_s);
    // The input is a ratio, not a percentage: 0.123 is 12.3 percent and shows as 12%.
    EXPECT_EQ(formatPercent(texts(), 0.123), u"12%"_s);
    EXPECT_EQ(formatWholeDollars(texts(), 150'000'000), u"$150,000,000"_s);
    // Built in local time at noon, well away from either end of the day.
    EXPECT_EQ(formatMediumDate(texts(), QDateTime(QDate(2024, 5, 1), QTime(12, 0))), u"May 1, 2024"_s);
    // An invalid date gives an empty text. QString() compares equal to any empty string, so the
    // check does not tell null from empty.
    EXPECT_EQ(formatMediumDate(texts(), QDateTime()), QString());
    // ISO weekdays run from 1 for Monday to 7 for Sunday. The checks take both ends and the
    // numbers just outside, 0 and 8, which give an empty text instead of wrapping round.
    EXPECT_EQ(formatIsoWeekdayName(texts(), 1), u"Monday"_s);
    EXPECT_EQ(formatIsoWeekdayName(texts(), 7), u"Sunday"_s);
    EXPECT_EQ(formatIsoWeekdayName(texts(), 0), QString());
    EXPECT_EQ(formatIsoWeekdayName(texts(), 8), QString());
}

TEST_F(CatalogDetailTexts, MetaLineAndRatingText)
{
    CatalogItem item = bare();
    // With no year, runtime or certification the line is empty, without stray separators.
    EXPECT_EQ(catalogMetaLine(item, texts()), QString());
    item.year = 1995;
    item.runtimeMinutes = 170;
    // A blank certification must add neither text nor a trailing bullet. The 170 minutes are 2
    // times 60 plus 50, hence 2h 50min.
    item.certification = u"  "_s;
    EXPECT_EQ(catalogMetaLine(item, texts()), u"1995 • 2h 50min"_s);
    item.certification = u" R "_s;
    EXPECT_EQ(catalogMetaLine(item, texts()), u"1995 • 2h 50min • R"_s);

    // Ratings show one decimal. 8.25 is exactly halfway, and the tie goes up to 8.3. The vote
    // count is shortened like other large counts.
    EXPECT_EQ(catalogRatingText(8.25, 1234, texts()), u"8.3 (1.2K votes)"_s);
    // Without votes the brackets go away, while a whole number keeps its decimal: 7 becomes 7.0.
    EXPECT_EQ(catalogRatingText(7, std::nullopt, texts()), u"7.0"_s);
}

// Sets nearly every field that can give a chip and compares the complete list, so a chip that is
// missing, added or moved fails the test.
TEST_F(CatalogDetailTexts, StatsChipsOfARichEntryInPageOrder)
{
    CatalogItem item = bare();
    item.rating = 8.34;
    item.votes = 1234;
    item.airStatus = CatalogAirStatus::airing;
    item.episodeCount = 12;
    item.unairedEpisodeCount = 3;
    item.network = u"AT-X"_s;
    item.broadcastSeason = CatalogSeasonInfo{.name = CatalogSeasonName::spring, .year = 2024};
    item.format = CatalogFormat::tv;
    item.sourceMaterial = CatalogSourceMaterial::manga;
    item.isAdult = true;
    item.addedAt = QDateTime(QDate(2024, 3, 9), QTime(12, 0));
    item.ranks = QList<CatalogRank>{{.rank = 5, .scope = CatalogRankScope::popular}};
    // The counts differ from one another, so a swapped pair would show up. The viewers and their
    // period make one chip together, and trendingActivity has none in the expected list. A
    // dropRate of 0.05 reads 5%, and a single comment takes the singular.
    item.audience = CatalogAudience{.watchingNow = 42,
                                    .listed = 15'300,
                                    .viewers = 2'000,
                                    .viewersPeriod = CatalogAudiencePeriod::week,
                                    .planning = 10,
                                    .watching = 11,
                                    .completed = 12,
                                    .onHold = 13,
                                    .dropped = 14,
                                    .trendingActivity = 99,
                                    .favorited = 1'500,
                                    .dropRate = 0.05,
                                    .comments = 1};
    const QList<CatalogDetailChip> chips = catalogStatsChips(item, texts());
    EXPECT_EQ(textsOf(chips),
              (QStringList{u"8.3 (1.2K votes)"_s,
                           u"Airing"_s,
                           u"12 episodes"_s,
                           u"3 not aired yet"_s,
                           u"AT-X"_s,
                           u"Spring 2024"_s,
                           u"TV"_s,
                           u"Manga"_s,
                           u"18+"_s,
                           u"Added Mar 9, 2024"_s,
                           u"#5 popular"_s,
                           u"42 watching"_s,
                           u"15K listed"_s,
                           u"2K watched this week"_s,
                           u"10 planning to watch"_s,
                           u"11 watching it"_s,
                           u"12 completed"_s,
                           u"13 on hold"_s,
                           u"14 dropped"_s,
                           u"1.5K favorites"_s,
                           u"5% dropped it"_s,
                           u"1 comment"_s}));
    // The comparison above does not stop the test when it fails, so this guard keeps first() from
    // being called on an empty list.
    ASSERT_FALSE(chips.isEmpty());
    // The rating leads the list and is marked with a star; the air status after it has plain text.
    EXPECT_EQ(chips.first().lead, CatalogDetailChip::Lead::star);
    EXPECT_EQ(chips.at(1).lead, CatalogDetailChip::Lead::none);

    // Viewers without their period, a blank network, no adult flag: no chips.
    CatalogItem sparse = bare();
    sparse.network = u"  "_s;
    sparse.isAdult = false;
    sparse.audience = CatalogAudience{.viewers = 5, .comments = 2'000};
    // The comment count is written out in full as 2000, unlike the audience counts above, where
    // 2'000 viewers became 2K.
    EXPECT_EQ(textsOf(catalogStatsChips(sparse, texts())), (QStringList{u"2000 comments"_s}));
    EXPECT_TRUE(catalogStatsChips(bare(), texts()).isEmpty());
}

// Pins which combinations of availability, request state and season counts lead to a chip, for
// both the normal and the 4K side of a title.
TEST_F(CatalogDetailTexts, RequestServerChipsShowOnlyWhatIsAvailableOrRequested)
{
    struct Case
    {
        CatalogServerState state;
        QStringList chips;
    };
    // An unavailable title shows just its request. Partial 4K availability has no chip of its own,
    // while full 4K availability does. Seasons need both numbers: 2 of 5 gives "2/5 seasons", but
    // 2 without a total gives nothing. Availability comes before requests, and the normal side
    // before 4K.
    const QList<Case> cases = {
            {{.availability = CatalogAvailability::unavailable, .request = CatalogRequestState::pending},
             {u"Pending approval"_s}},
            {{.availability = CatalogAvailability::partiallyAvailable,
              .availability4k = CatalogAvailability::partiallyAvailable,
              .availableSeasons = 2,
              .totalSeasons = 5},
             {u"Partly available"_s, u"2/5 seasons"_s}},
            {{.availability = CatalogAvailability::available,
              .availability4k = CatalogAvailability::available,
              .request = CatalogRequestState::declined,
              .request4k = CatalogRequestState::approved},
             {u"Available"_s, u"4K available"_s, u"Declined"_s, u"4K requested"_s}},
            {{.request4k = CatalogRequestState::failed, .availableSeasons = 2}, {u"Request failed"_s}},
    };
    for (const Case &c : cases) {
        // A fresh entry for each case, so the texts come from the server state alone.
        CatalogItem item = bare();
        item.serverState = c.state;
        EXPECT_EQ(textsOf(catalogStatsChips(item, texts())), c.chips) << c.chips.join(u'|').toStdString();
    }
}

TEST_F(CatalogDetailTexts, FactsOfARichEntryAndNoneOfABareOne)
{
    // A title by itself is no fact: the bare entry gives an empty list rather than labels without
    // values.
    EXPECT_TRUE(catalogFacts(bare(), texts()).isEmpty());
    CatalogItem item = bare();
    item.originalTitle = u"ヒート"_s;
    // The blank title is dropped and the repeats collapse after trimming. The entry's own title is
    // not filtered out, so "Heat" stays in the line.
    item.altTitles = {u"Heat"_s, u" Heat "_s, u"Heat (1995)"_s, u""_s, u"Heat (1995)"_s};
    item.studios = QStringList{u"Warner"_s, u"Regency"_s, u"Warner"_s};
    // Two spellings of one country resolve to the same display name and are listed once.
    item.countries = QStringList{u"us"_s, u"US"_s};
    item.languages = QStringList{u"en"_s, u"es"_s};
    item.releaseDate = QDateTime(QDate(1995, 12, 15), QTime(12, 0));
    item.physicalReleaseDate = QDateTime(QDate(1999, 6, 1), QTime(12, 0));
    item.userRating = 9;
    item.budget = 60'000'000;
    item.revenue = 187'436'818;
    // A blank advisory leaves no line: the expected list goes from the dates to the user's rating
    // without one.
    item.contentAdvisory = u"  "_s;
    EXPECT_EQ(linesOf(catalogFacts(item, texts())),
              (QStringList{u"Original title: ヒート"_s, u"Also known as: Heat • Heat (1995)"_s,
                           u"Studios: Warner • Regency"_s, u"Country: United States"_s,
                           u"Language: English • Spanish"_s, u"Released: Dec 15, 1995"_s, u"On disc: Jun 1, 1999"_s,
                           u"Your rating: 9.0"_s, u"Budget: $60,000,000"_s, u"Box office: $187,436,818"_s}));
}

TEST_F(CatalogDetailTexts, RatingChipsKnownServicesWithLogosOthersWithTheirNameAndAStar)
{
    CatalogItem item = bare();
    // The unknown "somewhere" gets no chip at all. Trakt has its name written before the value and
    // a star, with 7.46 rounded to 7.5. The critics' score is kept out of ten and shown as a
    // percentage, so 8.8 becomes 88%.
    item.ratings = QList<MediaRatingSource>{
            {.source = u"imdb"_s, .value = 8.3, .votes = 1234},
            {.source = u"somewhere"_s, .value = 5},
            {.source = u"trakt"_s, .value = 7.46},
            {.source = u"rottenTomatoesCritic"_s, .value = 8.8, .votes = 300},
    };
    const QList<CatalogDetailChip> chips = catalogRatingChips(item, texts());
    EXPECT_EQ(textsOf(chips), (QStringList{u"8.3 (1.2K votes)"_s, u"Trakt 7.5"_s, u"88% (300 votes)"_s}));
    // Stops the test here on a wrong size, because the lines below index the list.
    ASSERT_EQ(chips.size(), 3);
    EXPECT_EQ(chips.at(0).lead, CatalogDetailChip::Lead::logo);
    // The text of a logo chip does not name the service, so the name has to travel in the logo
    // label. The asset is checked for being there, not for its path.
    EXPECT_EQ(chips.at(0).logoLabel, u"IMDb"_s);
    EXPECT_FALSE(chips.at(0).logoAsset.isEmpty());
    EXPECT_EQ(chips.at(1).lead, CatalogDetailChip::Lead::star);
    EXPECT_EQ(chips.at(2).lead, CatalogDetailChip::Lead::logo);
}

TEST_F(CatalogDetailTexts, ScheduleChipsNeedAWeekdayOfTheWeekAndATime)
{
    // A fixed present, noon UTC on April 1, 2024, against which the next episode counts down.
    const QDateTime now = utc(2024, 4, 1);
    struct Case
    {
        std::optional<CatalogBroadcast> broadcast;
        std::optional<CatalogNextEpisode> next;
        QStringList chips;
    };
    // Weekdays 0 and 8 and a blank or missing time give no chip; a blank time zone is just left
    // out. The last case is 26 times 60 plus 5, or 1565 minutes: 1440 make the day and the
    // remaining 125 are 2h 5min. Without an episode number the text starts with "Next".
    const QList<Case> cases = {
            {CatalogBroadcast{.weekday = 0, .time = u"09:30"_s}, std::nullopt, {}},
            {CatalogBroadcast{.weekday = 8, .time = u"09:30"_s}, std::nullopt, {}},
            {CatalogBroadcast{.weekday = 1, .time = u"  "_s}, std::nullopt, {}},
            {CatalogBroadcast{.weekday = 1}, std::nullopt, {}},
            {CatalogBroadcast{.weekday = 1, .time = u" 09:30 "_s, .timezone = u" "_s},
             std::nullopt,
             {u"Airs Monday at 09:30"_s}},
            {CatalogBroadcast{.weekday = 7, .time = u"23:00"_s, .timezone = u" Asia/Tokyo "_s},
             std::nullopt,
             {u"Airs Sunday at 23:00 Asia/Tokyo"_s}},
            // An episode that already aired counts down from zero.
            {std::nullopt, CatalogNextEpisode{.episode = 5, .airsAt = utc(2024, 3, 30)}, {u"Ep 5 in 0min"_s}},
            {std::nullopt, CatalogNextEpisode{.airsAt = now.addSecs((26 * 60 + 5) * 60)}, {u"Next in 1d 2h 5min"_s}},
    };
    for (const Case &c : cases) {
        CatalogItem item = bare();
        item.broadcast = c.broadcast;
        item.nextEpisode = c.next;
        EXPECT_EQ(textsOf(catalogScheduleChips(item, texts(), now)), c.chips) << c.chips.join(u'|').toStdString();
    }
}

TEST_F(CatalogDetailTexts, CrewByRoleInRoleOrderAndRecommenders)
{
    CatalogItem item = bare();
    // The credits come in a different order from the lines expected: director, writer, composer.
    // One person may appear under two roles but once within a role, even when the names differ by
    // spaces. The blank producer leaves no line.
    item.credits = QList<CatalogCredit>{
            {.name = u"Elliot Goldenthal"_s, .role = CatalogCreditRole::composer},
            {.name = u"Michael Mann"_s, .role = CatalogCreditRole::writer},
            {.name = u"Michael Mann"_s, .role = CatalogCreditRole::director},
            {.name = u" Michael Mann "_s, .role = CatalogCreditRole::director},
            {.name = u"  "_s, .role = CatalogCreditRole::producer},
    };
    EXPECT_EQ(linesOf(catalogCrewFacts(item, texts())),
              (QStringList{u"Director: Michael Mann"_s, u"Writer: Michael Mann"_s, u"Composer: Elliot Goldenthal"_s}));

    // The display name wins over the username, and an empty one falls back to it, giving
    // "Favorited by trin". Notes are trimmed, and a blank note ends up empty.
    item.recommenders = QList<CatalogRecommender>{
            {.username = u"neo"_s,
             .name = u"Thomas"_s,
             .note = u"  see it  "_s,
             .reason = CatalogRecommendationReason::recommended},
            {.username = u"trin"_s, .name = u""_s, .note = u" "_s, .reason = CatalogRecommendationReason::favorited},
    };
    const QList<CatalogDetailRecommender> blocks = catalogRecommenders(item, texts());
    EXPECT_EQ(blocks,
              (QList<CatalogDetailRecommender>{{u"Recommended by Thomas"_s, u"see it"_s},
                                               {u"Favorited by trin"_s, QString()}}));
}

TEST(CatalogDetailGrid, ColumnsByWidthNeverMoreThanTheCells)
{
    struct Case
    {
        qreal width;
        int count;
        int columns;
    };
    // The pairs 1100 and 1099, then 700 and 699, sit on both sides of each step from three to two
    // columns and from two to one. The number of cells caps the result, so two cells at width 1200
    // take two columns, yet with no cells there is still one.
    const QList<Case> cases = {{1200, 5, 3}, {1100, 5, 3}, {1099, 5, 2}, {800, 5, 2}, {700, 5, 2},
                               {699, 5, 1},  {1200, 2, 2}, {800, 1, 1},  {800, 0, 1}};
    for (const Case &c : cases)
        EXPECT_EQ(catalogGridColumns(c.width, c.count), c.columns) << c.width << " " << c.count;
}

// Runs the rows model over a real page state, with a tester attached that watches the model's
// signals throughout.
class CatalogDetailRowsModel : public ::testing::Test
{
protected:
    // Opens a page on the entry and lets everything that can finish do so. The caller must hold
    // the returned state for as long as it reads rows, because the model was built on it.
    std::unique_ptr<CatalogItemDetailScreenState> open(CatalogItem entry)
    {
        auto state = std::make_unique<CatalogItemDetailScreenState>(std::move(entry), env);
        // The model is made before start(), so what the loads bring reaches it as changes. Its
        // clock is a fixed function, which keeps schedule texts the same on every run.
        rows = std::make_unique<CatalogItemDetailRows>(*state, env.texts(), [] { return utc(2024, 4, 1); });
        // Attached before the page starts, so the first changes are checked too. In fatal mode a
        // broken insert or remove ends the run at the spot instead of being a mere warning.
        tester = std::make_unique<QAbstractItemModelTester>(rows.get(),
                                                            QAbstractItemModelTester::FailureReportingMode::Fatal);
        state->start();
        drainEvents();
        return state;
    }

    // Members are destroyed in reverse order: the tester before the model it watches, and the
    // model before the environment that owns its texts.
    PageEnvironment env;
    std::unique_ptr<CatalogItemDetailRows> rows;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(CatalogDetailRowsModel, ATitleOnlyEntryShowsTheHeaderAndTheLibrarySection)
{
    auto state = open(bare(u"Heat"_s));
    // The header and the library block stay even when there is nothing else to show.
    EXPECT_EQ(rows->kinds(), (QStringList{u"header"_s, u"library"_s}));
    // A key missing from the map also reads as an empty text, so the checks below hold for an
    // absent field as well as for an empty one.
    const QVariantMap header = rows->rowData(u"header"_s);
    EXPECT_EQ(header.value(u"title"_s).toString(), u"Heat"_s);
    EXPECT_EQ(header.value(u"posterUrl"_s).toString(), QString());
    EXPECT_EQ(header.value(u"metaLine"_s).toString(), QString());
    EXPECT_EQ(header.value(u"tagline"_s).toString(), QString());
    EXPECT_EQ(header.value(u"genres"_s).toString(), QString());
    EXPECT_EQ(rows->backdropUrl(), QString());
    // Compares the whole map, so an additional key would fail as well. The state travels as an
    // int.
    EXPECT_EQ(rows->rowData(u"library"_s),
              (QVariantMap{{u"state"_s, int(CatalogItemDetailScreenState::LibraryState::notInLibrary)}}));
}

TEST_F(CatalogDetailRowsModel, SpoilerOnlyTagsShowTheHeadingAndTheRevealUntilRevealed)
{
    CatalogItem entry = bare();
    entry.tags = QList<CatalogTag>{{.name = u"Twist"_s, .rank = 90, .isSpoiler = true},
                                   {.name = u"Death"_s, .rank = 80, .isSpoiler = true}};
    auto state = open(entry);
    // The tags block is there although no name may be shown yet, because the reveal action needs a
    // place to live.
    EXPECT_EQ(rows->kinds(), (QStringList{u"header"_s, u"tags"_s, u"library"_s}));
    EXPECT_EQ(rows->rowData(u"tags"_s).value(u"names"_s).toStringList(), QStringList());
    EXPECT_TRUE(rows->rowData(u"tags"_s).value(u"reveal"_s).toBool());

    // The spies start after opening, so they count just what the reveal causes.
    QSignalSpy removed(rows.get(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(rows.get(), &QAbstractItemModel::dataChanged);
    state->revealSpoilerTags();
    EXPECT_EQ(rows->rowData(u"tags"_s).value(u"names"_s).toStringList(), (QStringList{u"Twist"_s, u"Death"_s}));
    EXPECT_FALSE(rows->rowData(u"tags"_s).value(u"reveal"_s).toBool());
    // The block stays where it was, its delegate only told of new data.
    EXPECT_EQ(removed.count(), 0);
    // Exactly one notice: a second would mean another block was refreshed or the same one twice.
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(CatalogDetailRowsModel, BlocksFollowTheDetailWhenItArrivesInPageOrder)
{
    // The id matches the source of the bare entry, which is how the page finds whom to ask for the
    // detail.
    auto source = std::make_shared<ScriptedSource>(CatalogSourceId::trakt);
    // Has to be set before open(), since the page asks for its detail when it starts.
    env.sources = {source};
    CatalogItem entry = bare();
    entry.overview = u"  A heist.  "_s;
    entry.links = QList<CatalogLink>{{.label = u"Trakt"_s, .url = u"https://trakt.tv/movies/heat"_s}};
    auto state = open(entry);
    // While the detail is pending, the blocks come from the entry alone, and its text is already
    // trimmed.
    EXPECT_EQ(rows->kinds(), (QStringList{u"header"_s, u"overview"_s, u"links"_s, u"library"_s}));
    EXPECT_EQ(rows->rowData(u"overview"_s).value(u"text"_s).toString(), u"A heist."_s);

    // Starts from the entry, so the overview and the ids stay the same. Each field set below
    // brings in a block of its own or fills the header.
    CatalogItem detail = entry;
    detail.tagline = u" A Los Angeles crime saga "_s;
    detail.backdropUrl = u"https://img.example/heat.jpg"_s;
    detail.genres = QStringList{u"Crime"_s, u" "_s, u"Drama"_s};
    detail.rating = 8.3;
    detail.background = u"Remake of a TV film."_s;
    detail.originalTitle = u"Heat (original)"_s;
    detail.recommenders =
            QList<CatalogRecommender>{{.username = u"neo"_s, .reason = CatalogRecommendationReason::recommended}};
    detail.ratings = QList<MediaRatingSource>{{.source = u"imdb"_s, .value = 8.3}};
    detail.broadcast = CatalogBroadcast{.weekday = 5, .time = u"20:00"_s};
    detail.credits = QList<CatalogCredit>{{.name = u"Michael Mann"_s, .role = CatalogCreditRole::director}};
    detail.tags = QList<CatalogTag>{{.name = u"Heist"_s}};
    detail.links = QList<CatalogLink>{{.label = u"Netflix"_s, .url = u"https://netflix.com/t/1"_s, .isStreaming = true},
                                      {.label = u"Trakt"_s, .url = u"https://trakt.tv/movies/heat"_s}};
    // Connected before the answer, so that the single change from no backdrop to this address is
    // counted.
    QSignalSpy backdrop(rows.get(), &CatalogItemDetailRows::backdropUrlChanged);
    source->detail.setValue(CatalogDetail{.item = detail});
    // The waiting coroutine and the model updates that follow it have to run before the rows are
    // read.
    drainEvents();

    EXPECT_EQ(rows->kinds(),
              (QStringList{u"header"_s, u"stats"_s, u"overview"_s, u"background"_s, u"facts"_s, u"recommenders"_s,
                           u"ratings"_s, u"schedule"_s, u"crew"_s, u"tags"_s, u"watchOn"_s, u"links"_s, u"library"_s}));
    EXPECT_EQ(rows->rowData(u"header"_s).value(u"tagline"_s).toString(), u"A Los Angeles crime saga"_s);
    EXPECT_EQ(rows->rowData(u"header"_s).value(u"genres"_s).toString(), u"Crime • Drama"_s);
    EXPECT_EQ(rows->backdropUrl(), u"https://img.example/heat.jpg"_s);
    EXPECT_EQ(backdrop.count(), 1);
    // The link groups index the state's links, the streaming ones first.
    EXPECT_EQ(rows->rowData(u"watchOn"_s), (QVariantMap{{u"first"_s, 0}, {u"count"_s, 1}}));
    // With one streaming link at index 0, the ordinary links begin at 1.
    EXPECT_EQ(rows->rowData(u"links"_s), (QVariantMap{{u"first"_s, 1}, {u"count"_s, 1}}));
    const QVariantList schedule = rows->rowData(u"schedule"_s).value(u"chips"_s).toList();
    // Guards the access to the first chip below.
    ASSERT_EQ(schedule.size(), 1);
    EXPECT_EQ(schedule.at(0).toMap().value(u"text"_s).toString(), u"Airs Friday at 20:00"_s);
}

} // namespace zorvan::test::catalog_item_detail_rows_tests
