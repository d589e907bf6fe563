#include "app/focus/input_mode.h"
#include "app/i18n/translation_provider.h"
#include "app/screens/media_detail/media_detail_layout_state.h"
#include "app/services/artwork/artwork_palette_service.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/theme/app_fonts.h"
#include "app/utils/material_icons.h"
#include "app/widgets/artwork/ambient_mesh.h"
#include "app/widgets/hubs/horizontal_scroll_with_arrows.h"
#include "app/widgets/hubs/hub_section.h"
#include "app/widgets/media_parts/cast_member_strip.h"

#include "tests/app/screens/media_detail/media_detail_fixture.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/key_events.h"
#include "tests/support/temp_data_root.h"

#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QPropertyAnimation>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>

using namespace zorvan;
using namespace Qt::StringLiterals;
using test::q;

namespace {

// The detail screen's QML with its layouts over a scripted client: a show of
// three seasons with cast, opened from a card.
class MediaDetailLayoutScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        registerAppFonts();
        registerIconFonts();
        QmlSingletons::provide(engine, texts);
        loadHome("import QtQuick\nItem {}\n");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        // ZORVAN_LOOK_TV shows the TV page instead, for a look.
        env->tv = QProcessEnvironment::systemEnvironment().contains(u"ZORVAN_LOOK_TV"_s);
        client = env->addClient(q("p1"), MediaBackend::plex);
        const MediaItem shown =
                test::item(MediaBackend::plex, q("show"), MediaKind::show, q("p1"),
                           {.title = q("The Long Road"),
                            .summary = q("Three friends cross a continent on foot, one season at a time."),
                            .studio = q("North Films"),
                            .year = 2021,
                            .contentRating = q("TV-14"),
                            .genres = QStringList{q("Drama"), q("Adventure")},
                            .roles = QList<MediaRole>{MediaRole{.id = q("1"), .tag = q("Ann Lee"), .role = q("Mara")},
                                                      MediaRole{.id = q("2"), .tag = q("Bo Kim"), .role = q("Tal")}},
                            .libraryId = q("lib")});
        client->items.insert(q("show"), shown);
        QList<MediaItem> seasons;
        for (int i = 1; i <= 3; ++i) {
            MediaItem::Changes season{
                    .title = q("Season %1").arg(i), .parentId = q("show"), .index = i, .leafCount = 4};
            // The last season has no artwork.
            if (i < 3)
                season.thumbPath = q("/library/metadata/s%1/thumb").arg(i);
            seasons << test::item(MediaBackend::plex, q("s%1").arg(i), MediaKind::season, q("p1"), season);
            client->children.insert(q("s%1").arg(i),
                                    test::episodesOf(MediaBackend::plex, q("s%1").arg(i), i, 4, q("p1")));
        }
        client->children.insert(q("show"), seasons);
        // The first season claims more episodes than the first page holds.
        client->claimedTotals.insert(q("s1"), 10);

        state = std::make_unique<MediaDetailScreenState>(MediaDetailScreen{.metadata = shown}, env);
        pushPage();
        state->mount();
        settle();
    }
    // A page of the screen's state pushed over the home route.
    void pushPage()
    {
        QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/screens/media_detail/MediaDetailScreen.qml"_s));
        page = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(page) << component.errorString().toStdString();
        page->setSize(QSizeF(1280, 720));
        page->setProperty("screen", QVariant::fromValue<QObject *>(state.get()));
        navigator->pushRoute(page);
    }
    void TearDown() override
    {
        navigator.reset();
        state.reset();
    }
    void settle()
    {
        for (int i = 0; i < 6; ++i) {
            test::drainEvents(5);
            frame();
        }
    }
    void key(int k)
    {
        press(k);
        settle();
    }
    // The focus stop's name: the object name of the focused element.
    QString focusedLabel() const { return focusedName(); }
    // In keyboard mode, the selected season's tab takes the focus.
    MediaDetailLayoutState *focusSelectedSeasonTab()
    {
        manager->inputMode().setMode(InputMode::keyboard);
        auto *layout = page->findChild<MediaDetailLayoutState *>();
        if (layout)
            layout->focusSelectedSeasonTab();
        settle();
        return layout;
    }

    i18n::TranslationProvider texts{locale};
    std::shared_ptr<test::RecordingDetailEnvironment> env = std::make_shared<test::RecordingDetailEnvironment>();
    std::shared_ptr<test::DetailClient> client;
    QQuickItem *page = nullptr;
    std::unique_ptr<MediaDetailScreenState> state;
};

// The same page with the profile's settings loaded.
class MediaDetailSettingsScene : public MediaDetailLayoutScene
{
protected:
    void SetUp() override
    {
        test::runTask(prefs.settings());
        env->settingsService = &prefs.settingsInstance();
        MediaDetailLayoutScene::SetUp();
    }
    SettingsService &settings() { return prefs.settingsInstance(); }

    test::TempDataRoot root;
    PreferenceServices prefs{root.paths()};
};

} // namespace

TEST_F(MediaDetailLayoutScene, ShowPageDrawsHeroTitleChipsActionsAndTabs)
{
    ASSERT_FALSE(state->item()->isLoadingMetadata());
    // A look for people: ZORVAN_LOOK_SECONDS keeps the page open that long,
    // logging every focus change ("focus <label>").
    const int lookSeconds = QProcessEnvironment::systemEnvironment().value(u"ZORVAN_LOOK_SECONDS"_s).toInt();
    if (lookSeconds > 0) {
        QObject::connect(manager, &FocusManager::primaryFocusChanged, [this] {
            std::printf("focus %s\n", qPrintable(focusedLabel()));
            std::fflush(stdout);
        });
        std::printf("look ready\n");
        std::fflush(stdout);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < lookSeconds * 1000) {
            QTest::qWait(20);
            frames.drawFrame();
        }
    }
    if (env->tv)
        return;
    ASSERT_TRUE(item("heroBlock"));
    EXPECT_DOUBLE_EQ(item("heroBlock")->height(), 432);
    EXPECT_EQ(item("detailTitle")->property("text").toString(), q("The Long Road"));
    EXPECT_TRUE(item("factChips")->isVisible());
    EXPECT_TRUE(item("play_button"));
    EXPECT_TRUE(item("season_tab_0"));
    EXPECT_TRUE(item("season_tab_2"));
    EXPECT_TRUE(item("cast_row"));
}

// The action bar is given the room of its slot: on a narrow window it drops
// the actions that do not fit, and takes them back when the window widens.
TEST_F(MediaDetailLayoutScene, TheActionBarCompactsToTheRoomItHas)
{
    if (env->tv)
        return;
    const qsizetype wide = state->actionBar()->actionRows().size();
    for (const double width : {400.0, 300.0, 1280.0}) {
        SCOPED_TRACE(width);
        window.resize(int(width), 720);
        navigator->setSize(QSizeF(width, 720));
        page->setSize(QSizeF(width, 720));
        settle();
        QQuickItem *slot = item("actionBarSlot");
        ASSERT_TRUE(slot);
        EXPECT_DOUBLE_EQ(state->actionBar()->actionBarWidth(), slot->width());
        if (width < 1280)
            EXPECT_LT(state->actionBar()->actionRows().size(), wide);
        else
            EXPECT_EQ(state->actionBar()->actionRows().size(), wide);
    }
    // A page opened on a narrow window.
    window.resize(400, 720);
    navigator->setSize(QSizeF(400, 720));
    QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/screens/media_detail/MediaDetailScreen.qml"_s));
    auto *narrow = qobject_cast<QQuickItem *>(component.create());
    ASSERT_TRUE(narrow);
    auto narrowState = std::make_unique<MediaDetailScreenState>(MediaDetailScreen{.metadata = state->metadata()}, env);
    narrow->setProperty("screen", QVariant::fromValue<QObject *>(narrowState.get()));
    navigator->pushRoute(narrow);
    narrowState->mount();
    settle();
    EXPECT_LT(narrowState->actionBar()->actionRows().size(), wide);
    navigator->pop();
    settle();
}

// The item menu of the more-actions button opens at the button.
TEST_F(MediaDetailLayoutScene, TheMoreActionsMenuOpensAtItsButton)
{
    if (env->tv)
        return;
    QQuickItem *more = item("detail_more");
    ASSERT_TRUE(more);
    ASSERT_TRUE(QMetaObject::invokeMethod(more, "pressed"));
    settle();
    ASSERT_EQ(env->moreActionsAt.size(), 1);
    EXPECT_EQ(env->moreActionsAt.last(), more->mapToGlobal(QPointF(more->width() / 2, more->height() / 2)));
}

TEST_F(MediaDetailLayoutScene, KeysGoDownFromPlayToOverviewToTheSelectedSeasonTab)
{
    manager->inputMode().setMode(InputMode::keyboard);
    auto *layout = page->findChild<MediaDetailLayoutState *>();
    ASSERT_TRUE(layout);
    layout->focusPlayButton();
    settle();
    EXPECT_EQ(focusedLabel(), q("play_button"));
    key(Qt::Key_Down);
    EXPECT_EQ(focusedLabel(), q("overview"));
    key(Qt::Key_Down);
    EXPECT_EQ(focusedLabel(), q("season_tab_0"));
}

// Left and Right on a season tab pick the season beside it and move there
// (not past the last; the first leaves Left to the page); Down goes to the
// season's first episode.
TEST_F(MediaDetailLayoutScene, TheArrowsOnTheSeasonTabsPickTheSeasonBesideAndDownReachesItsEpisodes)
{
    MediaDetailLayoutState *layout = focusSelectedSeasonTab();
    ASSERT_TRUE(layout);
    ASSERT_EQ(focusedLabel(), q("season_tab_0"));
    const auto firstEpisodeId = [this] {
        const QList<MediaItem> episodes = state->episodeList()->episodes();
        return episodes.isEmpty() ? QString() : episodes.first().id();
    };

    key(Qt::Key_Right);
    EXPECT_EQ(focusedLabel(), q("season_tab_1"));
    EXPECT_EQ(state->episodeList()->selectedSeasonIndex(), 1);
    EXPECT_EQ(firstEpisodeId(), q("s2-e1"));
    key(Qt::Key_Right);
    key(Qt::Key_Right);
    EXPECT_EQ(focusedLabel(), q("season_tab_2")) << "the last tab keeps Right";
    EXPECT_EQ(state->episodeList()->selectedSeasonIndex(), 2);
    key(Qt::Key_Left);
    EXPECT_EQ(focusedLabel(), q("season_tab_1"));
    EXPECT_EQ(firstEpisodeId(), q("s2-e1"));
    key(Qt::Key_Down);
    EXPECT_EQ(focusedLabel(), q("first_episode"));

    layout->focusSelectedSeasonTab();
    settle();
    key(Qt::Key_Left);
    ASSERT_EQ(state->episodeList()->selectedSeasonIndex(), 0);
    EXPECT_EQ(layout->handleSeasonTabKey(0, test::plainKey(Qt::Key_Left)), KeyResult::ignored)
            << "the first tab leaves Left to the page";
}

// Each episode row draws its own download as the badges do elsewhere: the
// spinner while it is being queued, a downloading episode its progress ring,
// and queued, paused, failed and completed episodes each their own glyph.
TEST_F(MediaDetailLayoutScene, EpisodeRowsDrawTheirDownloadState)
{
    auto &downloads = env->downloadState;
    downloads.progress.insert(q("p1:s1-e1"), DownloadProgress{.status = DownloadStatus::downloading, .progress = 40});
    downloads.progress.insert(q("p1:s1-e2"), DownloadProgress{.status = DownloadStatus::paused, .progress = 10});
    downloads.progress.insert(q("p1:s1-e3"), DownloadProgress{.status = DownloadStatus::failed});
    downloads.queueing.insert(q("p1:s1-e4"));
    downloads.downloadChanges().notify(q("p1:s1-e1"));
    settle();

    const auto badgeOf = [this](const char *row, const char *part) -> QQuickItem * {
        QQuickItem *at = item(row);
        return at ? test::UiScene::findItem(at, QString::fromLatin1(part)) : nullptr;
    };
    struct Row
    {
        const char *name;
        int status; // -1: the spinner
        bool ring;
    };
    const Row rows[]{{"first_episode", int(DownloadStatus::downloading), true},
                     {"episode_1", int(DownloadStatus::paused), false},
                     {"episode_2", int(DownloadStatus::failed), false},
                     {"last_episode", -1, false}};
    QStringList glyphs;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        QQuickItem *badge = badgeOf(row.name, "downloadRowBadge");
        QQuickItem *spinner = badgeOf(row.name, "downloadRowSpinner");
        ASSERT_TRUE(badge && spinner);
        EXPECT_EQ(spinner->isVisible(), row.status < 0);
        EXPECT_EQ(badge->isVisible(), row.status >= 0);
        if (row.status < 0)
            continue;
        EXPECT_EQ(badge->property("status").toInt(), row.status);
        EXPECT_EQ(badgeOf(row.name, "downloadStatusRings")->isVisible(), row.ring);
        EXPECT_DOUBLE_EQ(badge->width(), row.ring ? 14 : 12);
        if (!row.ring)
            glyphs << badgeOf(row.name, "downloadStatusGlyph")->property("text").toString();
    }
    EXPECT_NE(glyphs.value(0), glyphs.value(1)) << "paused and failed look apart";
    EXPECT_DOUBLE_EQ(badgeOf("first_episode", "downloadRowBadge")->property("progress").toDouble(), 0.4);

    // The download goes on and then completes: the ring fills, then the check.
    downloads.progress.insert(q("p1:s1-e1"), DownloadProgress{.status = DownloadStatus::downloading, .progress = 75});
    downloads.downloadChanges().notify(q("p1:s1-e1"));
    settle();
    EXPECT_DOUBLE_EQ(badgeOf("first_episode", "downloadRowBadge")->property("progress").toDouble(), 0.75);
    downloads.progress.insert(q("p1:s1-e1"), DownloadProgress{.status = DownloadStatus::completed, .progress = 100});
    downloads.downloadChanges().notify(q("p1:s1-e1"));
    settle();
    EXPECT_FALSE(badgeOf("first_episode", "downloadStatusRings")->isVisible());
    EXPECT_EQ(badgeOf("first_episode", "downloadRowBadge")->property("status").toInt(), int(DownloadStatus::completed));
}

// A season tab opens the season's item menu by the menu key and a right
// click; the tab row is the arrow scroller of the card rows.
TEST_F(MediaDetailLayoutScene, SeasonTabsOpenTheirMenuAndScrollWithArrows)
{
    focusSelectedSeasonTab();
    ASSERT_EQ(focusedLabel(), q("season_tab_0"));
    key(Qt::Key_Menu);
    EXPECT_EQ(env->itemMenus, QStringList{q("s1")});
    ASSERT_EQ(env->moreActionsAt.size(), 1);
    EXPECT_FALSE(env->moreActionsAt.last()) << "a key opens the menu at the tab";
    EXPECT_EQ(state->episodeList()->selectedSeasonIndex(), 0) << "the menu key selects nothing";

    QQuickItem *third = item("season_tab_2");
    ASSERT_TRUE(third);
    const QPoint at = third->mapToScene(QPointF(10, 10)).toPoint();
    QTest::mouseClick(&window, Qt::RightButton, Qt::NoModifier, at);
    settle();
    EXPECT_EQ(env->itemMenus.value(1), q("s3"));
    ASSERT_EQ(env->moreActionsAt.size(), 2);
    ASSERT_TRUE(env->moreActionsAt.last());
    EXPECT_EQ(env->moreActionsAt.last()->toPoint(), window.mapToGlobal(at));
    EXPECT_EQ(state->episodeList()->selectedSeasonIndex(), 0) << "a right click selects nothing";

    QQuickItem *row = item("seasonTabsRow");
    ASSERT_TRUE(row);
    EXPECT_TRUE(test::UiScene::findItem(row, q("leftArrow")));
    EXPECT_TRUE(test::UiScene::findItem(row, q("rightArrow")));
    auto *arrows = qobject_cast<HorizontalScrollWithArrowsState *>(row->property("state").value<QObject *>());
    ASSERT_TRUE(arrows);
    EXPECT_FALSE(arrows->canScrollRight()) << "three tabs fit the row";
    row->setWidth(third->x() + 8);
    settle();
    EXPECT_TRUE(arrows->canScrollRight()) << "a row too narrow for its tabs scrolls right";
}

// "Show Season Posters on Tabs" puts each season's poster above its title
// (none for a season without artwork) while it is on, and only then.
TEST_F(MediaDetailSettingsScene, SeasonTabsShowPostersWhileTheSettingIsOn)
{
    const auto poster = [this](const char *tab) -> QQuickItem * {
        QQuickItem *at = item(tab);
        return at ? test::UiScene::findItem(at, q("seasonPoster")) : nullptr;
    };
    EXPECT_FALSE(state->episodeList()->section()->showSeasonPosters());
    EXPECT_FALSE(poster("season_tab_0")) << "off by default";
    const double plainHeight = item("season_tab_0")->height();

    test::runTask(settings().write(SettingsService::showSeasonPostersOnTabs, true));
    settle();
    EXPECT_TRUE(state->episodeList()->section()->showSeasonPosters());
    ASSERT_TRUE(poster("season_tab_0"));
    EXPECT_TRUE(poster("season_tab_1"));
    EXPECT_FALSE(poster("season_tab_2")) << "a season without artwork has no poster";
    EXPECT_DOUBLE_EQ(poster("season_tab_0")->width(), 72);
    EXPECT_DOUBLE_EQ(poster("season_tab_0")->height(), 108);
    EXPECT_EQ(poster("season_tab_0")->property("imagePath").toString(), q("/library/metadata/s1/thumb"));
    // The row lays the taller tabs out on a later frame.
    EXPECT_TRUE(test::spinUntil([&] {
        frame();
        return item("season_tab_0")->height() > plainHeight + 100;
    })) << item("season_tab_0")->height();

    test::runTask(settings().write(SettingsService::showSeasonPostersOnTabs, false));
    settle();
    EXPECT_FALSE(poster("season_tab_0"));
}

// On TV the tabs show no posters, whatever the setting.
TEST_F(MediaDetailSettingsScene, NoSeasonPostersOnTv)
{
    env->tv = true;
    test::runTask(settings().write(SettingsService::showSeasonPostersOnTabs, true));
    EXPECT_FALSE(state->episodeList()->section()->showSeasonPosters());
}

// Every back key leaves the page, with the screen's changed flag as the
// route's result, on its key-up; the press that closed a route above the
// page does not.
TEST_F(MediaDetailLayoutScene, EveryBackKeyLeavesThePageOnItsKeyUp)
{
    manager->inputMode().setMode(InputMode::keyboard);
    const auto dispatch = [this](int logicalKey, KeyEventKind kind) {
        manager->dispatchKey(AppKeyEvent{.kind = kind, .logicalKey = logicalKey, .device = KeyDevice::gamepad});
    };
    struct Case
    {
        const char *name;
        int key;
    };
    for (const Case &c : {Case{"Escape", Qt::Key_Escape}, Case{"Back", Qt::Key_Back},
                          Case{"gamepad B", AppKeys::gamepadB}, Case{"Go Back", AppKeys::goBack}}) {
        SCOPED_TRACE(c.name);
        if (navigator->depth() == 1) {
            pushPage();
            settle();
        }
        ASSERT_EQ(navigator->depth(), 2);
        const SharedFuture<QVariant> result = navigator->currentRoute()->result();
        dispatch(c.key, KeyEventKind::down);
        EXPECT_EQ(navigator->depth(), 2) << "not on the key-down";
        dispatch(c.key, KeyEventKind::up);
        settle();
        EXPECT_EQ(navigator->depth(), 1);
        ASSERT_TRUE(result.isReady());
        EXPECT_EQ(result.await_resume(), QVariant(false));
    }
    // The key-up of Escape on a real keyboard, too.
    pushPage();
    settle();
    key(Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);

    // A route above the page just closed: the rest of that press is swallowed.
    pushPage();
    settle();
    state->didPopNext([](std::function<void()>) {});
    key(Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 2);
    key(Qt::Key_Escape);
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(MediaDetailLayoutScene, UpFromTheCastLandsOnTheLastEpisodeWithoutAPageRequest)
{
    manager->inputMode().setMode(InputMode::keyboard);
    auto *layout = page->findChild<MediaDetailLayoutState *>();
    ASSERT_TRUE(layout);
    ASSERT_TRUE(layout->focusCastStrip());
    settle();
    EXPECT_EQ(focusedLabel(), q("cast_row"));
    const QStringList before = client->requests;
    key(Qt::Key_Up);
    EXPECT_EQ(focusedLabel(), q("last_episode"));
    EXPECT_EQ(client->requests, before);
}

// The cast section is the cast strip over the item's people, and the page
// lies on the ambient wash once the screen has the artwork's colours.
TEST_F(MediaDetailLayoutScene, TheCastStripAndTheAmbientWashLoad)
{
    if (env->tv)
        return;
    auto *strip = qobject_cast<CastMemberStripState *>(item("cast_row"));
    ASSERT_TRUE(strip);
    EXPECT_EQ(strip->memberCount(), 2);
    EXPECT_EQ(strip->inputs().members.at(0).name, q("Ann Lee"));
    EXPECT_EQ(strip->inputs().members.at(1).secondary, q("Tal"));
    EXPECT_EQ(strip->serverId(), q("p1"));
    EXPECT_GT(strip->height(), 82);

    // No colours yet: no wash.
    QQuickItem *wash = item("detailAmbientLayer");
    ASSERT_TRUE(wash);
    EXPECT_FALSE(wash->isVisible());
    state->item()->setAmbientColors(QList<QColor>{QColor(80, 20, 30), QColor(20, 40, 70), QColor(30, 60, 20)});
    settle();
    EXPECT_TRUE(wash->isVisible());
    auto *mesh = qobject_cast<AmbientMesh *>(item("detail-ambient-gradient"));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->property("colors").toList().size(), 3);
    // The main glow sits on the lower edge of the hero art.
    ASSERT_TRUE(item("heroBackdrop"));
    EXPECT_NEAR(mesh->heroShare(), item("heroBackdrop")->height() / 720.0, 1e-9);
    EXPECT_NE(mesh->heroShare(), 0.5);
    // A picture for people: ZORVAN_DETAIL_SCENE_PNG names the file.
    if (const QByteArray path = qgetenv("ZORVAN_DETAIL_SCENE_PNG"); !path.isEmpty()) {
        // Scrolled so that the cast strip shows under the hero's lower part.
        QQuickItem *section = item("castSection");
        QQuickItem *flickable = section ? section->parentItem() : nullptr;
        while (flickable && !flickable->inherits("QQuickFlickable"))
            flickable = flickable->parentItem();
        if (flickable)
            flickable->setProperty(
                    "contentY",
                    std::max(0.0,
                             section->mapToItem(flickable->property("contentItem").value<QQuickItem *>(), QPointF()).y()
                                     - 360));
        QTest::qWait(700);
        settle();
        window.grabWindow().save(QString::fromLocal8Bit(path));
    }
}

// A cast card opens the page of that person's titles on the item's server.
TEST_F(MediaDetailLayoutScene, SelectingACastMemberOpensTheirPersonPage)
{
    if (env->tv)
        return;
    manager->inputMode().setMode(InputMode::keyboard);
    auto *layout = page->findChild<MediaDetailLayoutState *>();
    ASSERT_TRUE(layout);
    ASSERT_TRUE(layout->focusCastStrip());
    settle();
    key(Qt::Key_Right);
    key(Qt::Key_Return);
    ASSERT_EQ(env->personPages.size(), 1);
    const ActorMediaRequest &person = env->personPages.at(0);
    EXPECT_EQ(person.personId, q("2"));
    EXPECT_EQ(person.actorName, q("Bo Kim"));
    EXPECT_EQ(person.role, q("Tal"));
    EXPECT_EQ(person.serverId, q("p1"));
    EXPECT_EQ(person.backend, MediaBackend::plex);

    // A tap on the first card.
    auto *strip = qobject_cast<CastMemberStripState *>(item("cast_row"));
    ASSERT_TRUE(strip);
    strip->activateMember(0);
    settle();
    ASSERT_EQ(env->personPages.size(), 2);
    EXPECT_EQ(env->personPages.at(1).personId, q("1"));
    EXPECT_EQ(env->personPages.at(1).actorName, q("Ann Lee"));
}

// The similar items the server names show as a "More like this" row; a card
// opens its own detail page.
TEST_F(MediaDetailLayoutScene, MoreLikeThisShowsTheSimilarItemsAndOpensThem)
{
    if (env->tv)
        return;
    MediaHub similar;
    similar.hubKey = q("item.show.similar");
    similar.title = q("More like this");
    similar.serverId = q("p1");
    for (int i = 1; i <= 3; ++i)
        similar.items << test::item(MediaBackend::plex, q("m%1").arg(i), MediaKind::movie, q("p1"),
                                    {.title = q("Film %1").arg(i)});
    client->relatedHubs = {similar};
    const MediaItem shown = *client->items.find(q("show"));
    state = std::make_unique<MediaDetailScreenState>(MediaDetailScreen{.metadata = shown}, env);
    pushPage();
    state->mount();
    settle();

    auto *row = qobject_cast<HubSectionState *>(item("relatedHub_0"));
    ASSERT_TRUE(row) << "no related hub row";
    EXPECT_TRUE(row->isVisible());
    EXPECT_EQ(row->title(), q("More like this"));
    EXPECT_EQ(row->itemCount(), 3);
    row->tapItem(1);
    settle();
    EXPECT_EQ(env->openedDetails, QStringList({q("m2")}));
}

// A season of many episodes makes only the rows near the screen; the focus
// map still reaches rows not made yet, and the keys walk past the screen.
TEST_F(MediaDetailLayoutScene, ALongSeasonMakesOnlyTheRowsNearTheScreen)
{
    if (env->tv)
        return;
    manager->inputMode().setMode(InputMode::keyboard);
    client->children.insert(q("s3"), test::episodesOf(MediaBackend::plex, q("s3"), 3, 150, q("p1")));
    state->episodeList()->section()->selectSeason(2);
    settle();
    ASSERT_EQ(state->episodeList()->episodes().size(), 150);
    QQuickItem *list = item("episodeList");
    ASSERT_TRUE(list);
    // The rows the list has made (and not let go of).
    auto made = [list] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QQuickItem *> rows = list->property("contentItem").value<QQuickItem *>()->childItems();
        return int(std::count_if(rows.begin(), rows.end(), [](QQuickItem *row) {
            return row->isVisible() && row->findChild<EpisodeCardState *>() != nullptr;
        }));
    };
    EXPECT_GT(made(), 0);
    EXPECT_LT(made(), 30);
    auto *layout = page->findChild<MediaDetailLayoutState *>();
    ASSERT_TRUE(layout);
    QQuickItem *scroll = item("detailScroll");
    ASSERT_TRUE(scroll);
    // The page's scroll animations, run to their end, and the list laid out
    // as the next frame would.
    auto finishScrolls = [&] {
        for (auto *animation : scroll->findChildren<QPropertyAnimation *>())
            animation->setCurrentTime(animation->totalDuration());
        QMetaObject::invokeMethod(list, "forceLayout");
        settle();
    };

    const QStringList before = client->requests;
    layout->focusLastEpisodeWithoutPaging();
    settle();
    EXPECT_EQ(focusedLabel(), q("last_episode"));
    ASSERT_TRUE(item("last_episode"));
    EXPECT_EQ(item("last_episode")->property("index").toInt(), 149);
    EXPECT_EQ(client->requests, before);
    finishScrolls();
    EXPECT_LT(made(), 30);

    layout->focusFirstEpisode();
    settle();
    EXPECT_EQ(focusedLabel(), q("first_episode"));
    finishScrolls();
    for (int i = 1; i <= 12; ++i) {
        key(Qt::Key_Down);
        finishScrolls();
    }
    EXPECT_EQ(focusedLabel(), q("episode_12"));
    EXPECT_LT(made(), 30);
}

namespace {

// An offline show whose downloaded artwork is on disk, in the detail QML
// with the engine's palette service.
class OfflineDetailScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        registerAppFonts();
        registerIconFonts();
        QmlSingletons::provide(engine, texts);
        QmlSingletons::provide(engine, *new ArtworkPaletteService(&engine));
        loadHome("import QtQuick\nItem {}\n");
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
    }
    void TearDown() override
    {
        navigator.reset();
        state.reset();
    }
    void open(const MediaItem &shown)
    {
        QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/screens/media_detail/MediaDetailScreen.qml"_s));
        auto *page = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(page) << component.errorString().toStdString();
        page->setSize(QSizeF(1280, 720));
        state = std::make_unique<MediaDetailScreenState>(MediaDetailScreen{.metadata = shown, .isOffline = true}, env);
        page->setProperty("screen", QVariant::fromValue<QObject *>(state.get()));
        navigator->pushRoute(page);
        state->mount();
        // The picture decodes on the pool.
        for (int i = 0; i < 400 && !state->item()->ambientColors(); ++i) {
            test::drainEvents(5);
            frame();
            QThread::yieldCurrentThread();
        }
    }

    i18n::TranslationProvider texts{locale};
    std::shared_ptr<test::RecordingDetailEnvironment> env = std::make_shared<test::RecordingDetailEnvironment>();
    std::unique_ptr<MediaDetailScreenState> state;
};

} // namespace

// An offline item lies on the wash of its downloaded artwork.
TEST_F(OfflineDetailScene, TheWashComesFromTheDownloadedArtwork)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(q("art.png"));
    QImage art(48, 48, QImage::Format_RGB32);
    art.fill(Qt::blue);
    QPainter(&art).fillRect(0, 0, 24, 48, Qt::red);
    ASSERT_TRUE(art.save(file));
    env->downloadState.artworkFiles.insert(q("p1|/art/show"), file);
    open(test::item(MediaBackend::plex, q("show"), MediaKind::show, q("p1"),
                    {.title = q("Kept"), .artPath = q("/art/show")}));
    ASSERT_TRUE(state->item()->ambientColors());
    EXPECT_EQ(state->item()->ambientColors()->size(), 2);
}
