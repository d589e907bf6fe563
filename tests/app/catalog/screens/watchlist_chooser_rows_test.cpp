/*
 * Checks the menu that asks which source's watchlist to change: its rows, the choice it hands back
 * and the pieces drawn at either end of a row. A recording chooser takes the menu's place, keeps
 * the request and answers at once with a prepared value. The request is checked as plain data
 * first, then decorated with QML components, which are created one by one to read their
 * properties.
 */
#include "app/screens/catalog_menu_watchlist.h"

#include "app/i18n/locale_settings.h"
#include "app/widgets/menus/app_menu.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"

#include <QQmlComponent>
#include <gtest/gtest.h>

#include <memory>

// A namespace of its own: the test sources are compiled in unity batches.
namespace zorvan::test::watchlist_chooser_rows_tests {

using namespace Qt::StringLiterals;

MediaWatchlistCandidate candidate(const char *id, const char *name, bool onWatchlist)
{
    MediaWatchlistCandidate described;
    described.sourceId = QString::fromUtf8(id);
    described.sourceName = QString::fromUtf8(name);
    described.onWatchlist = onWatchlist;
    return described;
}

// The rows a chooser showed, answering `answer`.
struct RecordingChooser
{
    std::optional<AppMenuRequest> shown;
    std::optional<QVariant> answer;

    // The returned function points back to this object, which must outlive it. answer is read when
    // that function is called, so it may still be set after show().
    CatalogMenuWatchlist::ShowChooser show()
    {
        return [this](AppMenuRequest request) -> QCoro::Task<std::optional<QVariant>> {
            shown = std::move(request);
            const std::optional<QVariant> chosen = answer;
            co_return chosen;
        };
    }
};

// std::get throws if the entry is a divider, so i must name a real row.
const AppMenuItem &rowAt(const AppMenuRequest &request, size_t i)
{
    return std::get<AppMenuItem>(request.entries.at(i));
}

class WatchlistChooserRows : public UiScene
{
protected:
    void SetUp() override { loadHome("import QtQuick\nItem { width: 800; height: 600 }"); }

    // What a row's piece draws once made.
    std::unique_ptr<QObject> make(QQmlComponent *component)
    {
        // EXPECT_TRUE with a plain return, because ASSERT_TRUE does not compile in a function that
        // returns a value.
        EXPECT_TRUE(component);
        if (!component)
            return nullptr;
        std::unique_ptr<QObject> made(component->create());
        EXPECT_TRUE(made) << component->errorString().toStdString();
        return made;
    }
};

TEST_F(WatchlistChooserRows, EachSourceShowsItsMarkItsNameWhatChoosingDoesAndItsBookmark)
{
    RecordingChooser chooser;
    chooser.answer = QVariant(u"mal"_s);
    const QList<MediaWatchlistCandidate> candidates{candidate("trakt", "Trakt", true),
                                                    candidate("mal", "MyAnimeList", false)};
    // Two layers: the outer one is filled when the task has finished, the inner one when a source
    // was chosen.
    std::optional<std::optional<MediaWatchlistCandidate>> chosen;
    runTask(captureInto(
            chooseWatchlistSource(chooser.show(), locale.currentTranslations(), candidates, true, QPointF(10, 20)),
            &chosen));
    ASSERT_TRUE(chooser.shown);
    ASSERT_TRUE(chosen && *chosen);
    EXPECT_EQ((*chosen)->sourceId, u"mal"_s);
    // A copy, since decorating changes the entries; chooser.shown keeps the plain ones for the
    // second pass at the end.
    AppMenuRequest request = *chooser.shown;
    EXPECT_TRUE(request.focusFirstItem);
    ASSERT_EQ(request.entries.size(), 2u);

    // The source that has the item on its watchlist offers removal and a filled bookmark (fill 1);
    // the other offers adding and an unfilled one (fill 0).
    const struct
    {
        const char *source;
        const char *label;
        const char *subtitle;
        quint32 glyph;
        double fill;
    } rows[] = {{"trakt", "Trakt", "Remove from Watchlist", 0xE599, 1},
                {"mal", "MyAnimeList", "Add to Watchlist", 0xE598, 0}};
    for (size_t i = 0; i < std::size(rows); ++i) {
        const AppMenuItem &row = rowAt(request, i);
        EXPECT_EQ(row.value, QVariant(QString::fromUtf8(rows[i].source)));
        EXPECT_EQ(row.label, QString::fromUtf8(rows[i].label));
        EXPECT_EQ(row.subtitle, QString::fromUtf8(rows[i].subtitle));
        EXPECT_EQ(row.icon, rows[i].glyph);
        EXPECT_TRUE(row.enabled);
    }

    // Drawn: the source's mark in front, the bookmark at the end.
    decorateWatchlistChooserRows(engine, request.entries);
    for (size_t i = 0; i < std::size(rows); ++i) {
        const AppMenuItem &row = rowAt(request, i);
        // The glyph moves from the row's icon to the trailing bookmark, so the icon must be empty
        // afterwards.
        EXPECT_FALSE(row.icon) << rows[i].source;
        std::unique_ptr<QObject> mark = make(row.leading);
        ASSERT_TRUE(mark);
        EXPECT_EQ(mark->property("sourceId").toString(), QString::fromUtf8(rows[i].source));
        EXPECT_EQ(mark->property("size").toDouble(), 20);
        EXPECT_TRUE(mark->property("hasMark").toBool());
        std::unique_ptr<QObject> bookmark = make(row.trailing);
        ASSERT_TRUE(bookmark);
        EXPECT_EQ(bookmark->property("icon").toUInt(), rows[i].glyph);
        EXPECT_EQ(bookmark->property("fill").toDouble(), rows[i].fill);
    }
    // The pieces are made once per engine.
    AppMenuEntries again = chooser.shown->entries;
    // Decorating plain entries again with the same engine must give back the same component
    // pointers. The two rows differ in their bookmark, so their pointers differ too.
    decorateWatchlistChooserRows(engine, again);
    EXPECT_EQ(std::get<AppMenuItem>(again.at(0)).trailing, rowAt(request, 0).trailing);
    EXPECT_NE(rowAt(request, 0).trailing, rowAt(request, 1).trailing);
}

TEST_F(WatchlistChooserRows, ASourceWithoutAMarkKeepsOnlyItsBookmark)
{
    // "other" is a source with no mark of its own. The divider is not an AppMenuItem, so the
    // decoration has to pass over it.
    AppMenuEntries entries{AppMenuItem{.value = u"other"_s, .label = u"Other"_s, .icon = 0xE598}, AppMenuDivider{}};
    decorateWatchlistChooserRows(engine, entries);
    const auto &row = std::get<AppMenuItem>(entries.at(0));
    EXPECT_FALSE(row.leading);
    EXPECT_TRUE(row.trailing);
}

} // namespace zorvan::test::watchlist_chooser_rows_tests
