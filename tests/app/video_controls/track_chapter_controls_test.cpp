/*
 * Checks the track button row from two sides. trackControlButtons turns a TrackControlsState and
 * the row's inputs into an ordered list of buttons, and the tests compare kinds, icons and active
 * marks at fixed places in it. TrackChapterControlsState handles key events given a button index
 * and a button count, so its keys are tested with plain numbers and no built row. The state goes
 * in by pointer and must outlive the call that reads it.
 */
#include "app/video_controls/track_chapter_controls.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/playback/shader_service.h"
#include "app/video_controls/sheets/track_sheet.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using Kind = TrackControlButton::Kind;

class ControlRowTest : public ::testing::Test
{
protected:
    // Reduces the built buttons to their kinds in row order, so a case fails on a missing, extra
    // or moved button but not on a label or icon.
    QList<Kind> kinds(const TrackControlsRowInputs &in)
    {
        QList<Kind> out;
        for (const TrackControlButton &b : trackControlButtons(locale.currentTranslations(), in))
            out.append(b.kind);
        return out;
    }
    i18n::LocaleSettings locale;
};

TEST_F(ControlRowTest, PositionsOfTheButtons)
{
    TrackControlsState state;
    // Empty callbacks are enough, since nothing is pressed here and the comparison covers the list
    // alone.
    state.onCycleBoxFitMode = [] {};
    state.onToggleAlwaysOnTop = [] {};
    state.showQueue = true;
    state.onQueueItemSelected = [](MediaItem) {};
    struct Case
    {
        const char *what;
        bool chapters;
        bool queue;
        bool hideInRow;
        QList<Kind> expected;
    };
    const std::vector<Case> cases = {
            {"no chapters, no queue",
             false,
             false,
             false,
             {Kind::settings, Kind::tracks, Kind::videoFit, Kind::alwaysOnTop, Kind::fullscreen}},
            {"chapters and queue",
             true,
             true,
             false,
             {Kind::settings, Kind::tracks, Kind::chapters, Kind::queue, Kind::videoFit, Kind::alwaysOnTop,
              Kind::fullscreen}},
            {"the strip has them",
             true,
             true,
             true,
             {Kind::settings, Kind::tracks, Kind::videoFit, Kind::alwaysOnTop, Kind::fullscreen}},
    };
    for (const Case &c : cases) {
        // A fresh copy for each case keeps one case's queue flag out of the next.
        TrackControlsState s = state;
        s.showQueue = c.queue;
        EXPECT_EQ(kinds({.state = &s, .hasChapters = c.chapters, .hideChapterAndQueueButtons = c.hideInRow}),
                  c.expected)
                << c.what;
    }
}

TEST_F(ControlRowTest, KeysMoveAlongTheRowAndLeaveItOnTheLeft)
{
    TrackChapterControlsState row;
    int leftOut = 0, up = 0;
    row.onNavigateLeftOut = [&] { ++leftOut; };
    row.onNavigateUp = [&] { ++up; };
    const auto key = [](int k, KeyEventKind kind = KeyEventKind::down) {
        return AppKeyEvent{.kind = kind, .logicalKey = k};
    };
    // Index 0 of 5 is the left edge, so Left leaves the row through onNavigateLeftOut.
    EXPECT_EQ(row.handleButtonKeyEvent(key(Qt::Key_Left), 0, 5), KeyResult::handled);
    EXPECT_EQ(leftOut, 1);
    // Right on the last stays, handled.
    EXPECT_EQ(row.handleButtonKeyEvent(key(Qt::Key_Right), 4, 5), KeyResult::handled);
    // A repeat counts as a press for Up: the callback runs and the event is consumed.
    EXPECT_EQ(row.handleButtonKeyEvent(key(Qt::Key_Up, KeyEventKind::repeat), 2, 5), KeyResult::handled);
    EXPECT_EQ(up, 1);
    // The release of Left is ignored even at the edge, which is why leftOut is still 1 at the end.
    EXPECT_EQ(row.handleButtonKeyEvent(key(Qt::Key_Left, KeyEventKind::up), 0, 5), KeyResult::ignored);
    EXPECT_EQ(row.handleButtonKeyEvent(key(Qt::Key_Return), 1, 5), KeyResult::ignored);
    EXPECT_EQ(leftOut, 1);
}

TEST_F(ControlRowTest, IconsAndMarksOfTheButtons)
{
    const auto &texts = locale.currentTranslations();
    struct Zoom
    {
        double zoom;
        bool marked;
    };
    // Zoom is compared with a tolerance: 0.00005 away from 1 counts as unzoomed, while 0.001 away
    // marks the settings button at index 0.
    for (const Zoom z : {Zoom{1.00005, false}, Zoom{1.001, true}}) {
        TrackControlsState s;
        s.videoZoom = z.zoom;
        EXPECT_EQ(trackControlButtons(texts, {.state = &s})[0].active, z.marked) << z.zoom;
    }
    TrackControlsState s;
    // The zoom is at its default here, so the mark comes from the sleep timer alone.
    EXPECT_TRUE(trackControlButtons(texts, {.state = &s, .sleepTimerActive = true})[0].active);

    // A subtitle chosen but hidden shows the hidden glyph; none chosen shows the plain one.
    s.isPlexBacked = true;
    s.ratingKey = QStringLiteral("42");
    s.serverId = QStringLiteral("s1");
    s.subtitlesVisible = false;
    const TrackSelection chosen{.subtitle = SubtitleTrack{.id = QStringLiteral("3")}};
    EXPECT_EQ(trackControlButtons(texts, {.state = &s, .selection = chosen})[1].icon, kSubtitlesOffIcon);
    EXPECT_EQ(trackControlButtons(texts, {.state = &s})[1].icon, kSubtitlesIcon);
    // This state has no Plex flag, rating key or server and no tracks, so the button at index 1
    // falls back to the audio glyph.
    TrackControlsState jellyfin;
    EXPECT_EQ(trackControlButtons(texts, {.state = &jellyfin})[1].icon, kAudioIcon);

    // Modes outside the known ones, on either side, read as Letterbox.
    for (int mode : {3, -1})
        EXPECT_EQ(boxFitTooltip(texts, mode), QStringLiteral("Letterbox")) << mode;
    EXPECT_EQ(boxFitTooltip(texts, 1), QStringLiteral("Fill screen"));
}

} // namespace
} // namespace zorvan
