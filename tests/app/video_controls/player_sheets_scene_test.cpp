/*
 * Puts the player's controls, its button row and a sheet host into the fixture's window from
 * inline QML, then opens, uses and closes sheets through their C++ state objects. A test calls
 * load() first, which finds these objects by name and connects them. Pages are reached through the
 * host's current page, so the type of that page shows which sheet is open. Closing runs on the
 * fixture's clock: a sheet counts as gone only after the clock has moved by animationMs and a
 * frame has run.
 */
#include "app/theme/focus_theme.h"
#include "app/utils/qml_singletons.h"
#include "app/video_controls/sheets/chapter_queue_sheets.h"
#include "app/video_controls/sheets/track_sheet.h"
#include "app/video_controls/sheets/video_settings_sheet.h"
#include "app/video_controls/track_chapter_controls.h"
#include "app/video_controls/widgets/player_performance_overlay.h"
#include "app/video_controls/widgets/sync_offset_control.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "tests/app/video_controls/video_controls_fixture.h"
#include "tests/support/event_loop.h"

#include <QQmlComponent>
#include <QQmlEngine>

namespace zorvan {
namespace {

// load() looks the items up by these objectName values, so a rename must be made in both places.
// The row starts with a null host because the controls are not mounted yet when the scene is
// created.
constexpr char sheetsSceneQml[] = R"(
import QtQuick
import Zorvan
Item {
    OverlaySheetHost {
        objectName: "sheetHost"
        anchors.fill: parent
        VazeDerazOruvered { objectName: "controls"; anchors.fill: parent }
        TrackChapterControls { objectName: "row"; host: null; anchors.bottom: parent.bottom; anchors.right: parent.right }
    }
}
)";

// The control row as QML draws it, opening the player's sheets on the host
// over the controls.
class PlayerSheetsScene : public test::VideoControlsFixture
{
protected:
    void SetUp() override
    {
        VideoControlsFixture::SetUp();
        // The import path and the singletons must be in place before any component is created,
        // since the QML resolves "import Zorvan" and the theme and texts through this engine.
        engine.addImportPath(QStringLiteral("qrc:/"));
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, texts);
    }
    void TearDown() override
    {
        // component.create() leaves ownership with the caller, and setParentItem() sets only the
        // visual parent, so the scene is deleted here, while the fixture's window and the engine
        // still exist. Without a load() the pointer is null and the delete does nothing.
        delete root;
        VideoControlsFixture::TearDown();
    }
    void load()
    {
        QQmlComponent component(&engine);
        component.setData(sheetsSceneQml, QUrl(QStringLiteral("qrc:/test/player_sheets_scene.qml")));
        root = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(root) << component.errorString().toStdString();
        root->setParentItem(&screen);
        root->setSize(screen.size());
        controls = root->findChild<VazeDerazOruveredState *>(QStringLiteral("controls"));
        row = root->findChild<TrackChapterControlsState *>(QStringLiteral("row"));
        sheets = root->findChild<OverlaySheetHostState *>(QStringLiteral("sheetHost"));
        ASSERT_TRUE(controls && row && sheets);
        // Services and inputs go in before mount(). The frames that mounting schedules are then
        // run until none is pending, and only after that does the row get the controls as its
        // host.
        controls->setServices(services());
        controls->setInputs(inputs());
        controls->mount();
        while (frames.pending() > 0)
            frame();
        row->setHost(controls);
        frame();
    }
    // Index of the first button of this kind in the row's current list, or -1 if the row does not
    // show it. Tests look it up right before activate(), so they do not depend on a fixed button
    // order.
    int position(TrackControlButton::Kind kind)
    {
        const QList<TrackControlButton> buttons = row->buttons();
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            if (buttons[i].kind == kind)
                return int(i);
        }
        return -1;
    }
    // Null both when no sheet is open and when the open page is of another type, so asserting the
    // result also checks that the right sheet came up.
    template <typename T>
    T *openedPage()
    {
        frame(2);
        return qobject_cast<T *>(sheets->currentPage());
    }

    // Once slid in, the open sheet lies whole on the screen with its page in it.
    // With ZORVAN_SHEETS_SCENE_DIR set, the scene is saved there as <name>.png to be looked at.
    void expectSheetOnScreen(const QString &name)
    {
        clock.advance(OverlaySheetHostState::animationMs);
        // The slide runs on the scene's own animation timer.
        ASSERT_TRUE(test::spinUntil([this] { return sheets->property("progress").toReal() >= 1; }));
        frame(2);
        auto *sheet = root->findChild<QQuickItem *>(QStringLiteral("sheet"));
        ASSERT_TRUE(sheet && sheet->isVisible());
        // Mapped into the host's coordinates, so the comparison below is made in one space. A
        // sheet that touches the host's edge still counts as contained.
        const QRectF placed = sheet->mapRectToItem(sheets, QRectF(0, 0, sheet->width(), sheet->height()));
        // A sheet collapsed to a thin line would also lie within the screen, so the height is
        // checked on its own.
        EXPECT_GT(placed.height(), 100) << name.toStdString();
        EXPECT_TRUE(QRectF(0, 0, sheets->width(), sheets->height()).contains(placed)) << name.toStdString();
        QQuickItem *page = sheets->currentPage();
        ASSERT_TRUE(page && page->isVisible());
        EXPECT_EQ(page->height(), sheet->height()) << name.toStdString();
        if (const QString dir = qEnvironmentVariable("ZORVAN_SHEETS_SCENE_DIR"); !dir.isEmpty())
            window.grabWindow().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
    }

    FocusTheme theme{{.mode = ThemeMode::oled, .reducedEffects = true}};
    // Declared after the theme, so it is destroyed first and the theme given to it as a singleton
    // outlives it.
    QQmlEngine engine;
    QQuickItem *root = nullptr;
    // This pointer and the two below refer to objects inside root's tree; they are not owned and
    // end with it.
    VazeDerazOruveredState *controls = nullptr;
    TrackChapterControlsState *row = nullptr;
    OverlaySheetHostState *sheets = nullptr;
};

// Creates each file on its own, without a host, so it covers loading and not behaviour. EXPECT
// lets the loop go on after a failure, and the message names the file with the QML errors.
TEST_F(PlayerSheetsScene, EveryPlayerSheetLoads)
{
    load();
    for (const char *file :
         {"sheets/ChapterSheet.qml", "sheets/QueueSheet.qml", "sheets/TrackSheet.qml", "sheets/SubtitleSearchSheet.qml",
          "sheets/VersionQualityPicker.qml", "sheets/VideoSettingsSheet.qml", "widgets/SleepTimerContent.qml",
          "widgets/CompactSyncBar.qml", "widgets/PlayerPerformanceOverlay.qml", "TrackChapterControls.qml"}) {
        QQmlComponent component(&engine,
                                QUrl(QStringLiteral("qrc:/Zorvan/video_controls/") + QString::fromLatin1(file)));
        std::unique_ptr<QObject> made(component.create());
        EXPECT_TRUE(made) << file << ": " << component.errorString().toStdString();
    }
}

TEST_F(PlayerSheetsScene, TheRowOpensEachSheetAndTheChromeStaysUpWhileOneIsOpen)
{
    load();
    ASSERT_GE(position(TrackControlButton::Kind::settings), 0);

    row->activate(position(TrackControlButton::Kind::settings));
    auto *settings = openedPage<VideoSettingsSheetState>();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->title(), QStringLiteral("Playback Settings"));
    EXPECT_FALSE(settings->menuRows().isEmpty());
    // The open sheet must not let the controls behind it hide.
    EXPECT_TRUE(chrome->controlsVisible());
    expectSheetOnScreen(QStringLiteral("settings"));
    // Audio Sync replaces the settings with the compact bar.
    settings->activateMenuRow(QStringLiteral("audioSync"));
    // Would be null if the settings page were still the current one, so this proves the
    // replacement.
    auto *bar = openedPage<SyncOffsetControlState>();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->binding().property, QStringLiteral("audio-delay"));
    EXPECT_EQ(bar->valueText(), QStringLiteral("+0ms"));
    bar->closeBar();
    clock.advance(OverlaySheetHostState::animationMs);
    frame();
    EXPECT_FALSE(sheets->isOpen());

    row->activate(position(TrackControlButton::Kind::tracks));
    auto *tracks = openedPage<TrackSheetState>();
    ASSERT_TRUE(tracks);
    EXPECT_EQ(tracks->title(), QStringLiteral("Subtitles"));
    expectSheetOnScreen(QStringLiteral("tracks"));
    // Picking a subtitle closes the sheet by itself; no close() is needed.
    tracks->activateSubtitle(0);
    clock.advance(OverlaySheetHostState::animationMs);
    frame();
    EXPECT_FALSE(sheets->isOpen());
}

// Space plays and pauses over the controls, but belongs to an open sheet
// until the sheet starts to slide out: a Space right after a pick pauses.
TEST_F(PlayerSheetsScene, SpaceTogglesPlaybackOnlyWhileNoSheetIsOpen)
{
    // Set before load(), which is where the controls receive their services and inputs.
    withShortcuts = true;
    load();
    // The shortcuts are not necessarily there when load() returns, and a Space pressed before that
    // would reach nothing.
    ASSERT_TRUE(test::spinUntil([this] { return controls->keyboardShortcuts() != nullptr; }));
    const auto toggles = [this] { return std::count(transports.begin(), transports.end(), TransportCommand::toggle); };
    press(Qt::Key_Space);
    test::drainEvents();
    EXPECT_EQ(toggles(), 1);

    row->activate(position(TrackControlButton::Kind::settings));
    ASSERT_TRUE(openedPage<VideoSettingsSheetState>());
    // toggles() counts everything in transports, so the list is emptied before each press that is
    // to be counted.
    transports.clear();
    press(Qt::Key_Space);
    test::drainEvents();
    EXPECT_EQ(toggles(), 0);
    sheets->close();
    clock.advance(OverlaySheetHostState::animationMs);
    frame();
    ASSERT_FALSE(sheets->isOpen());

    // A pick closes the sheet; the slide-out has not run yet.
    row->activate(position(TrackControlButton::Kind::tracks));
    auto *tracks = openedPage<TrackSheetState>();
    ASSERT_TRUE(tracks);
    clock.advance(OverlaySheetHostState::animationMs);
    frame();
    tracks->activateSubtitle(0);
    // The state under test: still open, as the clock has not moved since the pick, but already
    // closing, so Space belongs to the player again.
    ASSERT_TRUE(sheets->isOpen() && sheets->isClosing());
    transports.clear();
    press(Qt::Key_Space);
    test::drainEvents();
    EXPECT_EQ(toggles(), 1);
}

TEST_F(PlayerSheetsScene, ThePerformanceOverlayPollsTheControlsPlayer)
{
    load();
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nimport Zorvan\nPlayerPerformanceOverlay {}",
                      QUrl(QStringLiteral("qrc:/test/overlay.qml")));
    // Local to the test, so the overlay is gone before TearDown deletes the controls it has as
    // host.
    std::unique_ptr<QQuickItem> overlayItem(qobject_cast<QQuickItem *>(component.create()));
    auto *overlay = qobject_cast<PlayerPerformanceOverlayState *>(overlayItem.get());
    ASSERT_TRUE(overlay) << component.errorString().toStdString();
    overlay->setHost(controls);
    ASSERT_TRUE(overlay->service());
    // Setting the host is enough to start the polling; nothing else is called.
    EXPECT_TRUE(overlay->service()->isPolling());
    EXPECT_FALSE(overlay->sections().isEmpty());
}

} // namespace
} // namespace zorvan
