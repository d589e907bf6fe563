/*
 * Drives the states behind the sort and filter sheets directly, without any QML, and checks what
 * they report through the callbacks in their inputs. The sort tests collect changes, clears and
 * closes in a recorder. The filter tests use a fixture whose loader can answer at once, a turn
 * later or with an error. Those callbacks capture the recorder or the fixture by pointer, so it
 * has to outlive the sheets built from it. Loads are coroutines and are run to their end before
 * their results are read.
 */
#include "app/screens/libraries/filters_bottom_sheet.h"
#include "app/widgets/sheets/sort_bottom_sheet.h"

#include "app/i18n/locale_settings.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/text.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::q;

// Without a direction the sort has no default one, and picking it is then expected to report
// ascending.
MediaSort sort(const char *key, const char *title, std::optional<QString> direction = std::nullopt)
{
    return MediaSort{.key = q(key), .descKey = std::nullopt, .title = q(title), .defaultDirection = direction};
}

struct SortRecorder
{
    QList<std::pair<QString, bool>> changes;
    int clears = 0;
    int closes = 0;
    // Sheets made from one recorder add to the same lists and counters, so later checks count
    // everything since the recorder was made.
    SortBottomSheetInputs inputs(QList<MediaSort> options, std::optional<MediaSort> selected, bool descending)
    {
        return {.sortOptions = std::move(options),
                .selectedSort = std::move(selected),
                .isDescending = descending,
                .onSortChanged =
                        [this](const MediaSort &s, bool d) {
                            changes.append({s.key, d});
                        },
                .onClear = [this] { ++clears; },
                .onBack = {},
                .close = [this] { ++closes; }};
    }
};

TEST(SortBottomSheetTest, ChoicesAreReportedAtOnceAndDirectionOrClearCloses)
{
    SortRecorder r;
    const QList<MediaSort> options{sort("titleSort", "Title"), sort("addedAt", "Date Added", q("DESC")),
                                   sort("year", "Year")};
    SortBottomSheetState sheet(r.inputs(options, options.at(0), true));
    EXPECT_EQ(sheet.selectedIndex(), 0);
    EXPECT_EQ(sheet.initialScrollIndex(), 0);

    sheet.handleSortSelect(1); // its default direction, "DESC" in any case
    sheet.handleSortSelect(1); // again: the direction stays
    sheet.handleSortSelect(2);
    // Each tap is reported, the repeated one too. "Year" has no default direction and comes out
    // ascending although the sheet opened descending, so the direction is not carried over from
    // the row before.
    EXPECT_EQ(r.changes,
              (QList<std::pair<QString, bool>>{{q("addedAt"), true}, {q("addedAt"), true}, {q("year"), false}}));
    EXPECT_EQ(r.closes, 0);

    // Arrows act only on the selected row, also for the direction in force.
    EXPECT_FALSE(sheet.rowKey(0, Qt::Key_Right, false));
    // "Year" is already ascending, so Left changes nothing in the direction, yet the key is
    // handled, reported and closes the sheet.
    EXPECT_TRUE(sheet.rowKey(2, Qt::Key_Left, false));
    EXPECT_EQ(r.changes.last(), (std::pair<QString, bool>{q("year"), false}));
    EXPECT_EQ(r.closes, 1);
    EXPECT_TRUE(sheet.rowKey(2, Qt::Key_Right, true));
    EXPECT_EQ(r.changes.last(), (std::pair<QString, bool>{q("year"), true}));

    sheet.handleClear();
    EXPECT_EQ(r.clears, 1);
    // Two arrow keys and the clear make three closes; the three selections before them made none.
    EXPECT_EQ(r.closes, 3);
}

TEST(SortBottomSheetTest, InitialScrollAndFocusFollowTheSelectedSort)
{
    SortRecorder r;
    QList<MediaSort> options;
    // Key, title and index are the same number, so the sort at index 30 has the key "30".
    for (int i = 0; i < 40; ++i)
        options.append(MediaSort{.key = QString::number(i), .descKey = std::nullopt, .title = QString::number(i)});
    SortBottomSheetState at30(r.inputs(options, options.at(30), false));
    EXPECT_EQ(at30.initialScrollIndex(), 30);
    EXPECT_EQ(at30.initialFocusIndex(), 30);
    // With no sort selected the focus falls on the first row.
    SortBottomSheetState none(r.inputs(options, std::nullopt, false));
    EXPECT_EQ(none.initialFocusIndex(), 0);
    // A selected sort that is not among the options is a different case from none at all: the
    // index and the focus are -1, while the scroll position stays usable at 0.
    SortBottomSheetState gone(r.inputs(options, sort("missing", "Missing"), false));
    EXPECT_EQ(gone.selectedIndex(), -1);
    EXPECT_EQ(gone.initialFocusIndex(), -1);
    EXPECT_EQ(gone.initialScrollIndex(), 0);
    // A row can still be picked from that state, and it reports ascending for lack of a default
    // direction.
    gone.handleSortSelect(3);
    EXPECT_EQ(r.changes.last(), (std::pair<QString, bool>{q("3"), false}));
}

class FiltersBottomSheetTest : public ::testing::Test
{
protected:
    FiltersBottomSheetInputs inputs(QMap<QString, QString> current = {})
    {
        FiltersBottomSheetInputs in;
        // Shared by pointer: a title recorded by one sheet is there for the next sheet of the same
        // test.
        in.valueTitles = &titles;
        // The boolean filters sit at positions 1 and 3 here. The sheet moves them to the front and
        // keeps the order within both groups: unwatched, hdr, genre, year.
        in.filters = {
                MediaFilter{.filter = q("genre"), .filterType = q("string"), .key = q("/genre"), .title = q("Genre")},
                MediaFilter{
                        .filter = q("unwatched"), .filterType = q("boolean"), .key = q("/u"), .title = q("Unwatched")},
                MediaFilter{.filter = q("year"), .filterType = q("integer"), .key = q("/year"), .title = q("Year")},
                MediaFilter{.filter = q("hdr"), .filterType = q("boolean"), .key = q("/hdr"), .title = q("HDR")}};
        in.currentFilters = std::move(current);
        in.onFiltersChanged = [this](const QMap<QString, QString> &map) { applied.append(map); };
        in.serverId = q("s1");
        in.libraryKey = q("s1:1");
        // A coroutine lambda keeps its captures in the closure, not in the coroutine frame, so the
        // closure must still exist when the load resumes. The filter is taken by value and lives
        // in the frame.
        in.onLoadFilterValues = [this](MediaFilter filter) -> QCoro::Task<QList<MediaFilterValue>> {
            ++loads;
            // Suspending once leaves a gap in which a test can act on the sheet before the answer
            // comes.
            if (deferred)
                co_await NextTurn{};
            if (fail)
                throw StateError(q("no values"));
            co_return values.value(filter.filter);
        };
        in.close = [this] { ++closes; };
        return in;
    }

    i18n::LocaleSettings locale;
    FilterValueTitles titles;
    QList<QMap<QString, QString>> applied;
    QHash<QString, QList<MediaFilterValue>> values;
    int loads = 0;
    int closes = 0;
    bool fail = false;
    bool deferred = false;
};

TEST_F(FiltersBottomSheetTest, BooleanFiltersComeFirstAndSwitchAtOnce)
{
    FiltersBottomSheetState sheet(locale.currentTranslations(), inputs());
    QStringList order;
    for (const MediaFilter &f : sheet.sortedFilters())
        order << f.filter;
    EXPECT_EQ(order, (QStringList{q("unwatched"), q("hdr"), q("genre"), q("year")}));
    EXPECT_FALSE(sheet.showClearAll());
    // The index counts in the sorted order, so 0 is "unwatched". On is stored as "1"; off removes
    // the entry instead of storing another value.
    sheet.setBooleanFilter(0, true);
    EXPECT_EQ(applied.last(), (QMap<QString, QString>{{q("unwatched"), q("1")}}));
    EXPECT_EQ(closes, 1);
    sheet.setBooleanFilter(0, false);
    EXPECT_TRUE(applied.last().isEmpty());

    FiltersBottomSheetState withOne(locale.currentTranslations(), inputs({{q("year"), q("1999")}}));
    EXPECT_TRUE(withOne.showClearAll());
    withOne.clearFilters();
    EXPECT_TRUE(applied.last().isEmpty());
}

TEST_F(FiltersBottomSheetTest, ExtractsTheValueFromItsKey)
{
    struct Case
    {
        const char *key;
        const char *expected;
    };
    // With the filter "genre" the value is taken from a query parameter or from the path segment
    // after that name. A key with neither comes back whole, be it a bare "12" or a query for
    // another filter.
    const Case cases[] = {{"/library/sections/1/all?genre=12", "12"},
                          {"/library/sections/1/genre/12", "12"},
                          {"12", "12"},
                          {"/library/sections/1/all?year=3", "/library/sections/1/all?year=3"}};
    for (const Case &c : cases)
        EXPECT_EQ(FiltersBottomSheetState::extractFilterValue(q(c.key), q("genre")), q(c.expected)) << c.key;
}

TEST_F(FiltersBottomSheetTest, ValuesLoadChooseAndShowTheirTitles)
{
    for (int i = 0; i < 10; ++i)
        values[q("genre")].append(
                MediaFilterValue{.key = q("/library/sections/1/all?genre=%1").arg(i), .title = q("Genre %1").arg(i)});
    FiltersBottomSheetState sheet(locale.currentTranslations(), inputs({{q("genre"), q("7")}}));
    // Position 2 is "genre", the first filter after the two booleans.
    test::runTask(sheet.loadFilterValues(sheet.sortedFilters().at(2)));
    EXPECT_EQ(sheet.view(), FiltersBottomSheetState::View::values);
    EXPECT_EQ(sheet.title(), q("Genre"));
    // The rows start with an "All" row, so the value "7", seventh counting from 0, is row 8.
    EXPECT_EQ(sheet.currentValueIndex(), 8);
    EXPECT_FALSE(sheet.valueRows().at(0).toMap().value(q("selected")).toBool());
    EXPECT_TRUE(sheet.valueRows().at(8).toMap().value(q("selected")).toBool());

    // Unlike the row index, this one counts the loaded values, so 2 picks the key ending in
    // "genre=2" and -1 stands for "All".
    sheet.chooseValue(2);
    EXPECT_EQ(applied.last(), (QMap<QString, QString>{{q("genre"), q("2")}}));
    // A new sheet shows the picked value's title, not its raw value.
    FiltersBottomSheetState next(locale.currentTranslations(), inputs(applied.last()));
    EXPECT_EQ(next.rows().at(2).toMap().value(q("value")).toString(), q("Genre 2"));
    // Titles are looked up when the rows are read, not copied into the sheet. Once the store is
    // empty the same sheet falls back to the raw "2".
    titles.clear();
    EXPECT_EQ(next.rows().at(2).toMap().value(q("value")).toString(), q("2"));

    // "All" removes the filter.
    test::runTask(next.loadFilterValues(next.sortedFilters().at(2)));
    next.chooseValue(-1);
    EXPECT_TRUE(applied.last().isEmpty());
}

TEST_F(FiltersBottomSheetTest, PreloadedValuesFailuresAndAbandonedLoads)
{
    FiltersBottomSheetInputs in = inputs();
    in.preloadedFilterValues = QHash<QString, QList<MediaFilterValue>>{
            {q("genre"), {MediaFilterValue{.key = q("g1"), .title = q("Drama")}}}};
    FiltersBottomSheetState preloaded(locale.currentTranslations(), in);
    test::runTask(preloaded.loadFilterValues(preloaded.sortedFilters().at(2)));
    // The preloaded list answers the request, so the loader is not called.
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(preloaded.filterValues().size(), 1);

    fail = true;
    FiltersBottomSheetState failing(locale.currentTranslations(), inputs());
    test::runTask(failing.loadFilterValues(failing.sortedFilters().at(3)));
    // The loader's exception ends in the sheet's state and text; the filters in force are left
    // alone.
    EXPECT_EQ(failing.valuesState(), FiltersBottomSheetState::ValuesState::error);
    EXPECT_EQ(failing.valuesErrorText(), q("Unable to load Year. Please try again."));
    EXPECT_TRUE(applied.isEmpty());

    // Back before the values arrive: the answer is dropped.
    fail = false;
    deferred = true;
    values[q("genre")] = {MediaFilterValue{.key = q("g1"), .title = q("Drama")}};
    FiltersBottomSheetState abandoned(locale.currentTranslations(), inputs());
    // A QCoro task runs at once up to its first suspension, here the loader's wait for the next
    // turn. The load is therefore in flight when goBack is called.
    auto task = abandoned.loadFilterValues(abandoned.sortedFilters().at(2));
    abandoned.goBack();
    // The loader still finishes with one value, which makes the empty list below proof that the
    // answer was dropped.
    test::runTask(std::move(task));
    EXPECT_EQ(abandoned.view(), FiltersBottomSheetState::View::list);
    EXPECT_TRUE(abandoned.filterValues().isEmpty());
}

} // namespace
