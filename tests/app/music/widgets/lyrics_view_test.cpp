/*
 * Tests the lyrics pane from its pure calculations up to keys pressed in a loaded scene. The two
 * calculations, finding the sung line and placing it in the view, are checked with tables of
 * numbers. The scene tests hand the view a lyrics request, move the fake service's position or
 * press keys, and let queued events and frames run. They then read the result from the active and
 * focused line, from the view's scroll and exit signals, and from the seeks recorded by the
 * service.
 */
#include "app/music/widgets/lyrics_view.h"

#include "app/i18n/translation_provider.h"
#include "tests/app/music/support/fake_music_service.h"
#include "tests/app/widgets/ui_scene.h"

#include <QSignalSpy>

#include <stdexcept>

using namespace zorvan;
using namespace std::chrono_literals;

namespace {

// Lines "l0", "l1", ... starting every second from 0 (synced), or without starts.
Lyrics lyricsOf(int count, bool synced = true)
{
    // lyricsOf(3) starts its lines at 0, 1000 and 2000 ms. The unsynced form clears both the flag
    // and the starts, so the two agree.
    Lyrics lyrics{.synced = synced};
    for (int i = 0; i < count; ++i)
        lyrics.lines.append(
                LyricLine{QStringLiteral("l%1").arg(i), synced ? std::optional<qint64>(i * 1000) : std::nullopt});
    return lyrics;
}

constexpr auto lyricsHomeQml = R"(
import QtQuick
import Zorvan

Item {
    FocusableWrapper { objectName: "transport"; width: 80; height: 40 }
    LyricsView { y: 50; width: 400; height: 120 }
}
)";

class LyricsViewScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // Provided before the home is loaded, because QML bindings may read the singletons as soon
        // as the items are created.
        QmlSingletons::provide(engine, translations);
        loadHome(lyricsHomeQml);
        view = qobject_cast<LyricsViewState *>(item("lyricsView"));
        ASSERT_TRUE(view);
        view->setService(&service);
        // The spies need a view that exists only after loading, so they are optionals filled here
        // instead of plain members.
        reveals.emplace(view, &LyricsViewState::revealRequested);
        exits.emplace(view, &LyricsViewState::exitRequested);
    }

    // Hands the view lyrics that are ready and lets it take them.
    void show(std::optional<Lyrics> lyrics)
    {
        // The future is already completed, but the view takes the result only once events run,
        // hence the settle.
        view->setRequest(new LyricsRequest(SharedFuture<std::optional<Lyrics>>::completed(std::move(lyrics)), view));
        settle();
    }
    void play(qint64 positionMs)
    {
        service.emitPosition(PlayerDuration(positionMs));
        settle();
    }
    // Delivers what is queued and draws the frames the view waits for.
    void settle()
    {
        QCoreApplication::processEvents();
        frame(2);
    }
    void focusPane()
    {
        // A failed assertion here returns from this helper only, so the calling test goes on.
        ASSERT_TRUE(FocusNode::of(view)->requestFocus());
        settle();
    }

    i18n::TranslationProvider translations{locale};
    test::FakeMusicPlaybackService service;
    LyricsViewState *view = nullptr;
    std::optional<QSignalSpy> reveals;
    std::optional<QSignalSpy> exits;
};

} // namespace

TEST(LyricsActiveLine, IsTheLastLineStartedAtThePosition)
{
    const QList<LyricLine> lines = lyricsOf(4).lines; // 0, 1000, 2000, 3000
    // Shifted by half a second to leave positions before the first start. Dereferencing startMs is
    // valid because every synced line has one.
    QList<LyricLine> late = lines;
    for (LyricLine &line : late)
        *line.startMs += 500; // 500, 1500, 2500, 3500
    QList<LyricLine> gap = late;
    gap[1].startMs.reset(); // 500, none, 2500, 3500
    const struct
    {
        const char *name;
        const QList<LyricLine> &lines;
        qint64 position;
        int expected;
    } cases[] = {
            {"before the first start nothing is sung", late, 499, -1},
            {"exactly at a start that line is sung", late, 1500, 1},
            {"between two starts the earlier one", late, 2499, 1},
            {"past the last start the last line", late, 99'000, 3},
            {"the first line from zero", lines, 0, 0},
            {"a line without a start is passed over by the scan", gap, 2000, 0},
            {"the scan still finds later lines", gap, 3600, 3},
            {"the scan before every start", gap, 100, -1},
    };
    for (const auto &c : cases)
        EXPECT_EQ(activeLyricLineIndex(c.lines, c.position), c.expected) << c.name;
    EXPECT_EQ(activeLyricLineIndex({}, 1000), -1);
}

TEST_F(LyricsViewScene, LoadsTheRequestAndShowsTheLineAtThePositionAtOnce)
{
    EXPECT_EQ(view->section(), LyricsViewState::Section::loading);
    EXPECT_TRUE(item("lyricsLoading")->isVisible());
    service.positionValue = 2500ms;
    show(lyricsOf(5));
    EXPECT_EQ(view->section(), LyricsViewState::Section::lines);
    EXPECT_EQ(view->activeIndex(), 2);
    EXPECT_EQ(view->focusedIndex(), 2) << "the focus follows the sung line while the pane is not focused";
    ASSERT_EQ(reveals->size(), 1);
    EXPECT_EQ(reveals->at(0), (QVariantList{2, 0})) << "the first line is shown without animation";

    play(3000);
    EXPECT_EQ(view->activeIndex(), 3);
    ASSERT_EQ(reveals->size(), 2);
    EXPECT_EQ(reveals->at(1), (QVariantList{3, LyricsViewState::revealDurationMs}));
    play(3400);
    EXPECT_EQ(reveals->size(), 2) << "no scroll while the same line is sung";

    // The next track's request starts over.
    Promise<std::optional<Lyrics>> next;
    // The promise is still open, which makes the reset visible: loading again, no sung line, and
    // the focus back on the first line.
    view->setRequest(new LyricsRequest(next.future(), view));
    EXPECT_EQ(view->section(), LyricsViewState::Section::loading);
    EXPECT_EQ(view->activeIndex(), -1);
    EXPECT_EQ(view->focusedIndex(), 0);
    // A failed request and one that finds no lyrics, tried further down, end in the same empty
    // section.
    next.setException(std::make_exception_ptr(std::runtime_error("no server")));
    settle();
    EXPECT_EQ(view->section(), LyricsViewState::Section::empty);
    QQuickItem *empty = item("lyricsEmpty");
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->property("title").toString(), QStringLiteral("No lyrics available"));
    EXPECT_FALSE(item("lyricsScroller")->isVisible());
    show(std::nullopt);
    EXPECT_EQ(view->section(), LyricsViewState::Section::empty);
}

TEST_F(LyricsViewScene, ALineChangeSoonAfterADragDoesNotScroll)
{
    show(lyricsOf(10));
    play(0);
    // Later counts are relative to this one, so reveals from the first display do not matter.
    const qsizetype before = reveals->size();
    view->userScrolled();
    // One millisecond short of the pause. The sung line still advances to 1 meanwhile; only the
    // scrolling is held back.
    clock.advance(2999);
    play(1000);
    EXPECT_EQ(view->activeIndex(), 1);
    EXPECT_EQ(reveals->size(), before) << "within 3 s of the drag";

    focusPane();
    press(Qt::Key_Down);
    settle();
    EXPECT_EQ(view->focusedIndex(), 2);
    ASSERT_EQ(reveals->size(), before + 1) << "a D-pad move always scrolls";
    EXPECT_EQ(reveals->last().at(0), 2);

    // This completes exactly 3000 ms since the drag, so the limit itself counts as over, and the
    // D-pad move in between did not restart the wait.
    clock.advance(1);
    play(2000);
    ASSERT_EQ(reveals->size(), before + 2) << "3 s after the drag the line is followed again";
    EXPECT_EQ(reveals->last().at(0), 2);
    EXPECT_EQ(view->focusedIndex(), 2);
}

TEST_F(LyricsViewScene, TheDpadWalksTheLinesSeeksAndLeavesAtTheEnd)
{
    show(lyricsOf(3));
    play(1200);
    EXPECT_EQ(view->activeIndex(), 1);
    focusPane();
    EXPECT_TRUE(view->paneFocused());
    EXPECT_EQ(view->focusedIndex(), 1) << "gaining focus starts on the sung line";

    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(view->focusedIndex(), 0) << "up on the first line does nothing";
    play(2100);
    EXPECT_EQ(view->focusedIndex(), 0) << "the sung line no longer moves a focused pane";
    press(Qt::Key_Return);
    EXPECT_EQ(service.calls, QStringList{QStringLiteral("seek(0)")});

    press(Qt::Key_Left);
    press(Qt::Key_Right);
    EXPECT_EQ(manager->primaryFocus(), FocusNode::of(view)) << "left and right keep the focus in the pane";

    press(Qt::Key_Down);
    press(Qt::Key_Down);
    EXPECT_EQ(view->focusedIndex(), 2);
    EXPECT_EQ(exits->size(), 0);
    press(Qt::Key_Down);
    EXPECT_EQ(exits->size(), 1) << "down on the last line leaves the pane";
    press(Qt::Key_Escape);
    EXPECT_EQ(exits->size(), 2) << "back leaves the pane";

    // A tap names its line directly and seeks to that line's start, whatever the focused line is.
    view->tapLine(1);
    EXPECT_EQ(service.calls.last(), QStringLiteral("seek(1000)"));
}

TEST_F(LyricsViewScene, PlainLyricsScrollByStepsAndShowEmptyLinesAsAnEllipsis)
{
    Lyrics plain = lyricsOf(3, false);
    plain.lines[1].text.clear();
    show(plain);
    EXPECT_EQ(view->section(), LyricsViewState::Section::lines);
    // The ellipsis comes from the model's text role; the lyrics handed in hold an empty string.
    EXPECT_EQ(view->linesModel()->index(1).data(LyricLinesModel::TextRole).toString(), QStringLiteral("…"));
    play(1500);
    EXPECT_EQ(view->activeIndex(), -1) << "plain lyrics follow no position";
    EXPECT_EQ(reveals->size(), 0);

    QSignalSpy steps(view, &LyricsViewState::scrollByRequested);
    focusPane();
    press(Qt::Key_Down);
    press(Qt::Key_Up);
    ASSERT_EQ(steps.size(), 2);
    // Down scrolls by a positive step and Up by the same negative one. With no starts to follow,
    // the keys move the content instead of a focused line.
    EXPECT_EQ(steps.at(0), (QVariantList{64.0, LyricsViewState::unsyncedStepDurationMs}));
    EXPECT_EQ(steps.at(1), (QVariantList{-64.0, LyricsViewState::unsyncedStepDurationMs}));
    press(Qt::Key_Return);
    view->tapLine(0);
    EXPECT_TRUE(service.calls.isEmpty()) << "plain lines do not seek";
    EXPECT_EQ(exits->size(), 0);
}

TEST(LyricsRevealOffset, PutsTheLineAtFortyPercentWithinTheRange)
{
    // A line at 1000, 40 high, in a view 440 high leaves 400 free; 40 percent of that is 160, so
    // the offset is 840.
    EXPECT_DOUBLE_EQ(LyricsViewState::revealOffset(1000, 40, 440, 3000), 1000 - 400 * 0.4);
    // 40 - 160 would be -120, which is held at 0.
    EXPECT_DOUBLE_EQ(LyricsViewState::revealOffset(40, 40, 440, 3000), 0) << "not above the top";
    // 2960 - 160 is 2800, but content of 3000 in a view of 440 can scroll no further than 2560.
    EXPECT_DOUBLE_EQ(LyricsViewState::revealOffset(2960, 40, 440, 3000), 2560) << "not below the end";
    // 300 - 440 is negative, so there is no range to scroll and the offset must stay 0.
    EXPECT_DOUBLE_EQ(LyricsViewState::revealOffset(100, 40, 440, 300), 0) << "content shorter than the view";
}
