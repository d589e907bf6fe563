/*
 * Checks the logic behind the track row and its neighbours without drawing anything: the texts of
 * a row, its key handling, its link to the playback service, the equalizer's geometry, the detail
 * header's layout and the order of the action buttons. A row is built from a track, an optional
 * service, options and hooks. Keys move between column 0, the row itself, and column 1, its
 * trailing element, and Select runs the hook of the column it is in.
 */
#include "app/keys/key_event.h"
#include "app/music/widgets/equalizer_painter.h"
#include "app/music/widgets/track_row.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/app/music/widgets/music_widgets_support.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

// A remote control key, pressed unless the caller says otherwise.
AppKeyEvent key(int logicalKey, KeyEventKind kind = KeyEventKind::down)
{
    AppKeyEvent event;
    event.logicalKey = logicalKey;
    event.kind = kind;
    event.device = KeyDevice::dpad;
    return event;
}

TEST(TrackRow, TheArtistLineShowsOnlyWhatDiffersFromTheAlbumArtist)
{
    struct Case
    {
        std::optional<QString> trackArtist;
        std::optional<QString> albumArtist;
        bool showArtist;
        std::optional<QString> expected;
    };
    // Without an artist of its own a track borrows the album artist, but only when showArtist asks
    // for a line. An artist that differs, such as "Band feat. Guest", is shown even when it does
    // not.
    const Case cases[] = {
            {std::nullopt, QStringLiteral("Band"), false, std::nullopt},
            {std::nullopt, QStringLiteral("Band"), true, QStringLiteral("Band")},
            {QStringLiteral("Band feat. Guest"), QStringLiteral("Band"), false, QStringLiteral("Band feat. Guest")},
            {QStringLiteral(""), QStringLiteral("Band"), true, std::nullopt},
            {std::nullopt, std::nullopt, true, std::nullopt},
    };
    for (const Case &c : cases) {
        const MediaItem track =
                test::widgetTrack(QStringLiteral("1"), QStringLiteral("Song"), c.trackArtist, c.albumArtist);
        EXPECT_EQ(trackRowArtistLine(track, c.showArtist), c.expected)
                << c.trackArtist.value_or("-").toStdString() << " " << c.showArtist;
    }
}

TEST(TrackRow, LengthAndNumberAreEmptyWhenUnknown)
{
    // 185000 ms is 185 s, hence 3:05. The texts come from the track alone, so the row works with a
    // null service.
    TrackRowState known(test::widgetTrack(QStringLiteral("1"), QStringLiteral("Song"), std::nullopt,
                                          QStringLiteral("Band"), 185000, 4),
                        nullptr, {.showTrackNumber = true}, {});
    EXPECT_EQ(known.length(), QStringLiteral("3:05"));
    EXPECT_EQ(known.trackNumber(), QStringLiteral("4"));
    // A missing length or number becomes an empty text, not 0:00 or 0.
    TrackRowState unknown(test::widgetTrack(QStringLiteral("1"), std::nullopt, std::nullopt, QStringLiteral("Band"),
                                            std::nullopt, std::nullopt),
                          nullptr, {.showTrackNumber = true}, {});
    EXPECT_EQ(unknown.length(), QString());
    EXPECT_EQ(unknown.trackNumber(), QString());
    EXPECT_EQ(unknown.title(), QString());
}

TEST(TrackRow, RightThenSelectOpensTheMenuAndLeavingTheRowResetsTheColumn)
{
    int taps = 0;
    // Keeps the place handed over with each request, since a menu opened by key comes without a
    // point.
    std::vector<std::optional<QPointF>> menus;
    TrackRowState row(
            test::widgetTrack(QStringLiteral("1")), nullptr, {.enableContextMenu = true},
            {.onTap = [&taps] { ++taps; },
             .openContextMenu = [&menus](const MediaItem &, std::optional<QPointF> at) { menus.push_back(at); }});
    row.setFocused(true);
    EXPECT_EQ(row.handleKey(key(Qt::Key_Select)), KeyResult::handled);
    EXPECT_EQ(taps, 1);

    EXPECT_EQ(row.handleKey(key(Qt::Key_Right)), KeyResult::handled);
    EXPECT_EQ(row.focusedColumn(), 1);
    // Handling the key at the end of the row keeps it from moving the focus sideways out of the
    // list.
    EXPECT_EQ(row.handleKey(key(Qt::Key_Right)), KeyResult::handled) << "consumed at the last column";
    EXPECT_EQ(row.handleKey(key(Qt::Key_Select)), KeyResult::handled);
    ASSERT_EQ(menus.size(), 1u);
    EXPECT_FALSE(menus[0]) << "centred on the element, not at a pointer";
    // Still the one tap from column 0: Select in column 1 opens the menu and does not also play
    // the track.
    EXPECT_EQ(taps, 1);

    EXPECT_EQ(row.handleKey(key(Qt::Key_Left)), KeyResult::handled);
    EXPECT_EQ(row.focusedColumn(), 0);
    EXPECT_EQ(row.handleKey(key(Qt::Key_Left)), KeyResult::handled) << "consumed at the first column";

    // Back to column 1 first, or the reset below would have nothing to show.
    row.handleKey(key(Qt::Key_Right));
    row.setFocused(false);
    EXPECT_EQ(row.focusedColumn(), 0);
    EXPECT_EQ(row.handleKey(key(Qt::Key_Up)), KeyResult::ignored) << "no Up hook: the default traversal";
    EXPECT_EQ(row.handleKey(key(Qt::Key_Down)), KeyResult::ignored);
}

TEST(TrackRow, WithoutAMenuOrTrailingActionColumnOneSelectDoesNothing)
{
    int menus = 0;
    int trailing = 0;
    // The hook is there but the option is not set, and the option decides: neither Select in
    // column 1 nor a press on the trailing element opens the menu.
    TrackRowState plain(test::widgetTrack(QStringLiteral("1")), nullptr, {},
                        {.openContextMenu = [&menus](const MediaItem &, std::optional<QPointF>) { ++menus; }});
    plain.handleKey(key(Qt::Key_Right));
    plain.handleKey(key(Qt::Key_Select));
    plain.trailingPressed();
    EXPECT_EQ(menus, 0);

    int ups = 0;
    // With both a trailing action and a menu available, Select in column 1 runs the trailing
    // action and leaves the menu closed.
    TrackRowState withTrailing(test::widgetTrack(QStringLiteral("1")), nullptr, {.enableContextMenu = true},
                               {.onNavigateUp = [&ups] { ++ups; },
                                .onTrailingPressed = [&trailing] { ++trailing; },
                                .openContextMenu = [&menus](const MediaItem &, std::optional<QPointF>) { ++menus; }});
    withTrailing.handleKey(key(Qt::Key_Right));
    withTrailing.handleKey(key(Qt::Key_Select));
    // The same key was ignored in the test above, where no onNavigateUp was given; the hook makes
    // the row handle it.
    EXPECT_EQ(withTrailing.handleKey(key(Qt::Key_Up)), KeyResult::handled);
    EXPECT_EQ(trailing, 1);
    EXPECT_EQ(menus, 0);
    EXPECT_EQ(ups, 1);
}

TEST(TrackRow, TheCurrentAnswerFollowsTheServiceAndNotifiesOnlyItsChanges)
{
    test::FakeMusicPlaybackService service;
    const MediaItem mine = test::widgetTrack(QStringLiteral("1"));
    TrackRowState row(mine, &service, {}, {});
    // Connected after the row was built, so the count starts with the first setState.
    QSignalSpy spy(&row, &TrackRowState::playbackChanged);
    service.setState(MusicPlaybackStatus::playing, mine);
    EXPECT_TRUE(row.isCurrent());
    EXPECT_TRUE(row.isPlaying());
    service.sleepDuration = std::chrono::minutes(5);
    service.safeNotifyListeners();
    // The first state made the row both current and playing, yet that was a single signal.
    EXPECT_EQ(spy.count(), 1) << "an unrelated notification changes nothing";
    service.setState(MusicPlaybackStatus::paused, mine);
    EXPECT_FALSE(row.isPlaying());
    // Pausing changes one of the two answers, and that is enough for a second signal.
    EXPECT_EQ(spy.count(), 2);

    // The option is an optional value: left out, the row asks the service; given, even as false,
    // it is final. The service still has this very track at this point.
    TrackRowState forced(mine, &service, {.isCurrent = false}, {});
    EXPECT_FALSE(forced.isCurrent()) << "the given answer wins over the service";
}

TEST(EqualizerPainter, StillBarsStandAt55_90And40PercentBottomAligned)
{
    const QSizeF size(16, 14);
    const double fractions[] = {0.55, 0.9, 0.4};
    for (int i = 0; i < 3; ++i) {
        // The phase of 0.37 is there to be ignored, as the last argument says the bars stand
        // still.
        const double f = EqualizerPainter::barFraction(i, 0.37, false);
        EXPECT_DOUBLE_EQ(f, fractions[i]);
        const QRectF bar = EqualizerPainter::barRect(i, size, f);
        EXPECT_DOUBLE_EQ(bar.bottom(), 14);
        EXPECT_DOUBLE_EQ(bar.height(), f * 14);
        // Three bars and two gaps of 2.5 fill the width of 16: 3 * 11/3 + 5 = 16. The last bar
        // starts at 12.33 and ends at the right edge.
        EXPECT_DOUBLE_EQ(bar.width(), 11.0 / 3);
        EXPECT_DOUBLE_EQ(bar.left(), i * (11.0 / 3 + 2.5));
    }
    // Animating: 0.3 + 0.7 × (0.5 + 0.5 sin 2π(t + offset)).
    EXPECT_DOUBLE_EQ(EqualizerPainter::barFraction(0, 0.25, true), 1.0);
    // The sine is 1 at a quarter turn and -1 at three quarters, so the bar swings between its full
    // height and 0.3.
    EXPECT_DOUBLE_EQ(EqualizerPainter::barFraction(0, 0.75, true), 0.3);
    // Bar 1 runs 0.35 of a turn ahead of bar 0. The value is compared with a small tolerance,
    // since it is not a round one like those above.
    EXPECT_NEAR(EqualizerPainter::barFraction(1, 0.0, true), 0.3 + 0.7 * (0.5 + 0.5 * std::sin(2 * M_PI * 0.35)),
                1e-12);
}

TEST(EqualizerPainter, AStillIconIgnoresThePhase)
{
    EqualizerPainter painter;
    QSignalSpy phase(&painter, &EqualizerPainter::phaseChanged);
    painter.setAnimating(false);
    painter.setPhase(0.5);
    // The same phase again sends no signal, so the count stays at 1.
    painter.setPhase(0.5);
    EXPECT_EQ(phase.count(), 1);
}

TEST(MusicDetailHeader, SixHundredWideIsTheWideFormWithA180Cover)
{
    MusicDetailHeaderLayout layout;
    // The configured edge of 220 holds in the narrow form; from 600 on, the limit included, the
    // wide form uses 180 in its place.
    layout.setProperty("coverSize", 220);
    layout.setAvailableWidth(599);
    EXPECT_FALSE(layout.wide());
    EXPECT_EQ(layout.coverEdge(), 220);
    layout.setAvailableWidth(600);
    EXPECT_TRUE(layout.wide());
    EXPECT_EQ(layout.coverEdge(), 180);
}

TEST(MusicActions, PlayShuffleThenTheOptionalActionsInOrder)
{
    // Reduces the actions to their ids, since the order is what matters here and the callbacks
    // cannot be compared.
    const auto ids = [](const QList<MusicAction> &actions) {
        QStringList list;
        for (const MusicAction &action : actions)
            list << action.id;
        return list;
    };
    const MusicAction download{.id = QStringLiteral("download"), .icon = 0xF090, .tooltipKey = {}, .onPressed = {}};
    const MusicAction more{.id = QStringLiteral("more"), .icon = 0xE5D4, .tooltipKey = {}, .onPressed = {}};
    // An empty first argument leaves out the instant mix, and the two extra actions follow play
    // and shuffle in the order given.
    EXPECT_EQ(ids(buildMusicActions(
                      {}, [] {}, [] {}, download, more)),
              (QStringList{QStringLiteral("music_play"), QStringLiteral("music_shuffle"), QStringLiteral("download"),
                           QStringLiteral("more")}));
    // Now the first argument is set, so the instant mix appears after shuffle, and the two extra
    // actions are left at their defaults and add nothing.
    EXPECT_EQ(ids(buildMusicActions([] {}, [] {}, [] {})),
              (QStringList{QStringLiteral("music_play"), QStringLiteral("music_shuffle"),
                           QStringLiteral("music_instant_mix")}));
}

} // namespace
} // namespace zorvan
