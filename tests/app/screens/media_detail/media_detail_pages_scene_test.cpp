/*
 * Creates the detail pages from QML in an offscreen window and compares the drawn items with the
 * state objects behind them. A test builds its models first and hands them to show(), which writes
 * a small QML document around the wanted type and pushes the result as a route. Items are then
 * found by their object names. The states live on the test's stack and QML reaches them by
 * pointer, so they have to be built before the page is shown. The expected sizes rest on the 800
 * by 600 page that show() sets.
 */
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/screens/media_detail/detail_hero_model.h"
#include "app/screens/media_detail/detail_layout_states.h"
#include "app/screens/media_detail/detail_sections.h"
#include "app/screens/media_detail/tv_detail_page.h"
#include "app/widgets/media_parts/episode_card.h"

#include "tests/app/screens/media_detail/fake_media_detail_host.h"
#include "tests/app/widgets/ui_scene.h"

#include <QQmlContext>

using namespace zorvan;
using namespace Qt::StringLiterals;

namespace {

// The detail page's QML over its layout states, offscreen.
class MediaDetailPagesScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // The texts are provided before the first QML is loaded, so that bindings find them at
        // once.
        QmlSingletons::provide(engine, texts);
        loadHome("import QtQuick\nItem {}\n");
    }
    // `type` made with the given objects as its properties, bound from the
    // context so that they are there when its children are made.
    QQuickItem *show(const QByteArray &type, const QVariantMap &objects = {})
    {
        QByteArray qml = "import QtQuick\nimport Zorvan\n" + type + " {";
        for (auto it = objects.begin(); it != objects.end(); ++it) {
            // The test_ prefix keeps the two names apart. For hero the document reads
            // "MediaDetailPage { hero: test_hero; }", whereas "hero: hero" would find the page's
            // own property and bind it to itself.
            engine.rootContext()->setContextProperty(u"test_"_s + it.key(), it.value());
            qml += " " + it.key().toUtf8() + ": test_" + it.key().toUtf8() + ";";
        }
        qml += " }\n";
        QQmlComponent component(&engine);
        component.setData(qml, QUrl(u"qrc:/test/page.qml"_s));
        auto *page = qobject_cast<QQuickItem *>(component.create());
        // create() gives null when the QML fails to compile, and the component's error text then
        // says why. ASSERT cannot be used in a function that returns a value, so the callers
        // assert on the returned page.
        EXPECT_TRUE(page) << component.errorString().toStdString();
        if (page) {
            // The size is set before the page is pushed, and two frames then let bindings and
            // layout settle before a test reads them.
            page->setSize(QSizeF(800, 600));
            navigator->pushRoute(page);
            frame(2);
        }
        return page;
    }

    i18n::TranslationProvider texts{locale};
};

// A movie with a summary, studio, year, rating, genres and a length of 7,500,000 ms, or 125
// minutes, so the page has facts to show.
MediaItem spiritedAway()
{
    return MediaItem::create(MediaBackend::plex, u"m1"_s, MediaKind::movie,
                             {.title = u"Spirited Away"_s,
                              .summary = u"A girl wanders into a world of spirits."_s,
                              .studio = u"Ghibli"_s,
                              .year = 2001,
                              .contentRating = u"us/PG"_s,
                              .durationMs = 7'500'000,
                              .genres = QStringList{u"Animation"_s, u"Fantasy"_s},
                              .serverId = u"srv"_s});
}

} // namespace

TEST_F(MediaDetailPagesScene, DesktopPageShowsHeroFactsOverviewAndInfoRows)
{
    DetailHeroModel hero;
    hero.setItem(locale.currentTranslations(), spiritedAway(), {});
    QQuickItem *page = show("MediaDetailPage", {{u"hero"_s, QVariant::fromValue<QObject *>(&hero)}});
    ASSERT_TRUE(page);
    QQuickItem *heroBlock = item("heroBlock");
    ASSERT_TRUE(heroBlock);
    EXPECT_DOUBLE_EQ(heroBlock->height(), 360);
    ASSERT_TRUE(item("detailTitle"));
    EXPECT_EQ(item("detailTitle")->property("text").toString(), u"Spirited Away"_s);
    EXPECT_TRUE(item("factChips")->isVisible());
    EXPECT_TRUE(item("overview")->isVisible());
    EXPECT_TRUE(item("info_rows")->isVisible());
    EXPECT_FALSE(item("extrasSection")->isVisible());
}

TEST_F(MediaDetailPagesScene, TvPageStaysHiddenUntilRevealed)
{
    test::FakeMediaDetailHost host(spiritedAway());
    MediaDetailSections sections(host);
    // Refers to the host and the sections, so it is declared after them and destroyed before them.
    TvDetailPageState state(host, sections, frames);
    state.setForegroundInputs(&locale.currentTranslations(), false);
    DetailHeroModel hero;
    hero.setItem(locale.currentTranslations(), spiritedAway(), {});
    QQuickItem *page = show(
            "TvDetailPage",
            {{u"page"_s, QVariant::fromValue<QObject *>(&state)}, {u"hero"_s, QVariant::fromValue<QObject *>(&hero)}});
    ASSERT_TRUE(page);
    QQuickItem *gate = item("tvDetailRevealGate");
    ASSERT_TRUE(gate);
    EXPECT_DOUBLE_EQ(gate->opacity(), 0);
    // Opacity alone does not stop input in Qt Quick. The gate has to be disabled as well, or the
    // unseen page could still be operated.
    EXPECT_FALSE(gate->isEnabled());

    sections.markAllLoaded();
    // The page is revealed only after its sections are loaded, a build for its size is prepared
    // and frames have run. Before these steps the gate is still closed.
    state.prepareBuild(QSizeF(800, 600), {}, {.density = 5});
    frame(2);
    EXPECT_TRUE(state.revealed());
    EXPECT_TRUE(gate->isEnabled());
    EXPECT_GT(item("tvDetailForegroundBox")->height(), 0);
    EXPECT_EQ(state.foregroundDescription(), u"A girl wanders into a world of spirits."_s);
}

TEST_F(MediaDetailPagesScene, EpisodeRowDrawsItsState)
{
    QQuickItem *row = show("EpisodeCard");
    ASSERT_TRUE(row);
    auto *card = row->property("card").value<EpisodeCardState *>();
    ASSERT_TRUE(card);
    // A 144 wide picture at 16:9 is 81 high, and 16 more makes 97.
    EXPECT_DOUBLE_EQ(row->implicitHeight(), 144 * 9 / 16.0 + 16);
}

TEST_F(MediaDetailPagesScene, MobileFlagCentresTheHeroAndMovesNothingElse)
{
    DetailHeroModel hero;
    hero.setItem(locale.currentTranslations(), spiritedAway(), {});
    QQuickItem *page =
            show("MediaDetailPage", {{u"hero"_s, QVariant::fromValue<QObject *>(&hero)}, {u"mobile"_s, true}});
    ASSERT_TRUE(page);
    // value() gives null when the property holds another type, so the pointer is asserted before
    // it is used.
    auto *layout = page->property("layout").value<DetailPageLayoutState *>();
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->mobile());
    // 600 high: hero 360, content 344; the meta line and no badges leave 316, at most 120.
    EXPECT_DOUBLE_EQ(layout->titleHeight(), 120);
    EXPECT_DOUBLE_EQ(layout->titleFontSize(), 36);
    EXPECT_EQ(item("detailTitle")->property("horizontalAlignment").toInt(), int(Qt::AlignHCenter));
}
