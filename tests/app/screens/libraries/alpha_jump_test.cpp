/*
 * Tests how per-letter item counts become jump targets for a library grid, and the controls built
 * on them. The helper sums the counts into start indices, the scroll metrics convert between
 * indices and offsets, and the strategies decide when the bar shows and whether a letter scrolls
 * or filters. The bar and the drag handle report a jump through a callback with an item index.
 * Their delays are measured on a manual clock, so the tests step time exactly instead of waiting.
 */
#include "app/screens/libraries/alpha_jump_bar.h"
#include "app/screens/libraries/alpha_jump_helper.h"
#include "app/screens/libraries/library_alpha_bar_strategy.h"
#include "tests/support/key_events.h"

#include "app/utils/clock.h"
#include "tests/support/text.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

using zorvan::test::q;

TEST(AlphaJumpHelperTest, LettersStartsAndTotalsInEitherDirection)
{
    // The input is unsorted, has a lower-case letter and an empty group. The helper sorts it,
    // turns "a" into "A" and drops "#". Starts are running sums: A has 5 items, so B begins at 5
    // and the total is 15.
    const QList<LibraryFirstCharacter> characters{{q("B"), 10}, {q("a"), 5}, {q("#"), 0}};
    const AlphaJumpHelper up(characters);
    EXPECT_EQ(up.letters(), (QStringList{q("A"), q("B")}));
    EXPECT_EQ(up.indexForLetter(q("A")), 0);
    EXPECT_EQ(up.indexForLetter(q("B")), 5);
    EXPECT_FALSE(up.indexForLetter(q("#")));
    EXPECT_EQ(up.totalCount(), 15);

    // In descending order B comes first with its 10 items, so A starts at 10.
    const AlphaJumpHelper down(characters, true);
    EXPECT_EQ(down.letters(), (QStringList{q("B"), q("A")}));
    EXPECT_EQ(down.indexForLetter(q("B")), 0);
    EXPECT_EQ(down.indexForLetter(q("A")), 10);

    EXPECT_EQ(up.letterAtFraction(1.0), q("B"));
    EXPECT_EQ(up.letterAtFraction(0.0), q("A"));
    // Without any letters both lookups fall back to "#" instead of failing.
    EXPECT_EQ(AlphaJumpHelper().letterAtFraction(0.5), q("#"));
    EXPECT_EQ(AlphaJumpHelper().currentLetter(3), q("#"));
    const AlphaJumpHelper late({{q("C"), 3}});
    // An index before the first item is held at the first letter.
    EXPECT_EQ(late.currentLetter(-1), q("C"));
    EXPECT_DOUBLE_EQ(up.fractionForLetter(q("B")), 5.0 / 15.0);
}

TEST(AlphaJumpHelperTest, ScrollMetricsTurnOffsetsIntoIndices)
{
    // Six items to a row and 300 per row: index 20 is in row 3, so its offset is 50 + 3 * 300 =
    // 950. Going back, 950 gives 18, the first item of that row. With only 10 items the result is
    // capped at the last index, 9.
    const LibraryAlphaScrollMetrics grid{6, 300, 100, 150};
    EXPECT_EQ(grid.itemIndexFromScrollOffset(100, 950, 50), 18);
    EXPECT_EQ(grid.itemIndexFromScrollOffset(10, 950, 50), 9);
    EXPECT_DOUBLE_EQ(grid.scrollOffsetForItemIndex(20, 50), 950);
    EXPECT_EQ(grid.visibleItemCount(1000), 30);
    // An unbounded viewport gives 0 rather than a conversion from infinity.
    EXPECT_EQ(grid.visibleItemCount(qInf()), 0);
    EXPECT_FALSE(LibraryAlphaScrollMetrics{}.isUsable());
    EXPECT_EQ(grid.copyWith(121).rowExtent, 121);
}

TEST(AlphaJumpHelperTest, ShortBarsKeepTheLettersWithTheMostItems)
{
    QList<LibraryFirstCharacter> characters{{q("#"), 1}};
    // Sizes run from 2 to 8 and repeat every seven letters, which creates ties on purpose.
    for (char c = 'A'; c <= 'Z'; ++c)
        characters.append({QString(QLatin1Char(c)), 2 + (c % 7)});
    characters.append({q("Ä"), 50});
    characters.append({q("Ø"), 40});
    ASSERT_EQ(characters.size(), 29);

    AlphaJumpBarState bar(nullptr, nullptr);
    bar.setInputs({.characters = characters, .currentLetter = q("B")});
    // A height of 400 has room for 20 of the 29 letters.
    bar.layout(400);
    ASSERT_EQ(bar.displayed().size(), 20);
    // The 20 with the most items, in display order.
    QList<int> sizes;
    for (const QString &letter : bar.helper().letters())
        sizes.append(bar.helper().sizeOf(letter));
    std::sort(sizes.begin(), sizes.end(), std::greater<>());
    // Size of the twentieth largest group. Here 18 letters have 5 items or more, and A, H, O and V
    // tie at 4 for the last two places. Comparing with the cutoff accepts whichever of them the
    // bar picks.
    const int cutoff = sizes.at(19);
    int last = -1;
    for (const QString &letter : bar.displayed()) {
        EXPECT_GE(bar.helper().sizeOf(letter), cutoff) << letter.toStdString();
        const int position = int(bar.helper().letters().indexOf(letter));
        // Strictly rising positions prove both the display order and that no letter is drawn
        // twice.
        EXPECT_GT(position, last);
        last = position;
    }
    EXPECT_TRUE(bar.displayed().contains(q("Ä")));
    // A letter not drawn maps to the nearest drawn one before it, else the first.
    const QString nearest = bar.nearestDisplayed(q("B"));
    EXPECT_TRUE(bar.displayed().contains(nearest));
    if (!bar.displayed().contains(q("B"))) {
        EXPECT_LE(bar.helper().letters().indexOf(nearest), bar.helper().letters().indexOf(q("B")));
    }
    // "#" has a single item, below the cutoff, so it resolves to the first drawn letter.
    EXPECT_EQ(bar.nearestDisplayed(q("#")), bar.displayed().contains(q("#")) ? q("#") : bar.displayed().first());
    EXPECT_EQ(bar.nearestDisplayed(q("")), q(""));
}

TEST(AlphaJumpHelperTest, TheFixedAlphabetShrinksItsSlots)
{
    AlphaJumpBarState bar(nullptr, nullptr);
    bar.setInputs({.characters = MediaBrowserAlphaBarStrategy::fixedLetters()});
    bar.layout(300);
    EXPECT_EQ(bar.displayed().size(), 27);
    // All 27 letters are kept, at 300 / 27 = 11.1 each. A touch at 299 therefore falls in slot 26,
    // the last one.
    EXPECT_NEAR(bar.slotHeight(), 11.1, 0.05);
    EXPECT_DOUBLE_EQ(bar.circleDiameter(), 10);
    EXPECT_DOUBLE_EQ(bar.fontSize(), 7);
    EXPECT_EQ(bar.letterIndexFromDy(299, 300), 26);
    EXPECT_EQ(bar.letterIndexFromDy(0, 300), 0);
}

TEST(AlphaJumpHelperTest, ArrowsMoveTheHighlightAndJumpOnceAfterTheyRest)
{
    // Declared before the bar, as are the variables its callbacks capture, so they are destroyed
    // after it.
    ManualClock clock;
    ScopedClock scoped(clock);
    QList<int> jumps;
    int left = 0;
    AlphaJumpBarState bar(nullptr, nullptr);
    bar.setInputs({.characters = MediaBrowserAlphaBarStrategy::fixedLetters(),
                   .onJump = [&](int index) { jumps.append(index); },
                   .currentLetter = q("A"),
                   .onNavigateLeft = [&] { ++left; }});
    bar.layout(540);
    bar.setHasFocus(true);
    ASSERT_EQ(bar.displayed().at(bar.highlight()), q("A"));
    EXPECT_EQ(bar.handleKey(test::plainKey(Qt::Key_Down)), KeyResult::handled);
    // The repeats come 100 apart, and each restarts the 150 rest period, so no jump happens on the
    // way. One press and four repeats move from A to F.
    for (int i = 0; i < 4; ++i) {
        clock.advance(100);
        EXPECT_EQ(bar.handleKey(test::plainKey(Qt::Key_Down, KeyEventKind::repeat)), KeyResult::handled);
    }
    EXPECT_EQ(bar.displayed().at(bar.highlight()), q("F"));
    EXPECT_TRUE(jumps.isEmpty());
    clock.advance(149);
    EXPECT_TRUE(jumps.isEmpty());
    clock.advance(1);
    // Six entries, "#" to "E", come before F in the fixed alphabet, so its item index is 6.
    EXPECT_EQ(jumps, QList<int>{6});

    // Right is left to the default traversal; Left goes back to the grid.
    EXPECT_EQ(bar.handleKey(test::plainKey(Qt::Key_Right)), KeyResult::ignored);
    EXPECT_EQ(bar.handleKey(test::plainKey(Qt::Key_Left)), KeyResult::handled);
    EXPECT_EQ(left, 1);
    // Up on the first letter and Down on the last are consumed without change.
    for (int i = 0; i < 30; ++i)
        bar.handleKey(test::plainKey(Qt::Key_Up));
    EXPECT_EQ(bar.highlight(), 0);
    EXPECT_EQ(bar.handleKey(test::plainKey(Qt::Key_Up)), KeyResult::handled);
    EXPECT_EQ(bar.highlight(), 0);
}

TEST(AlphaJumpHelperTest, StrategiesDecideVisibilityAndWhatALetterDoes)
{
    const auto plex = LibraryAlphaBarStrategy::forBackend(MediaBackend::plex, false, q("1"), {});
    const auto jellyfin = LibraryAlphaBarStrategy::forBackend(MediaBackend::jellyfin, false, q("1"), {});
    ASSERT_TRUE(plex && jellyfin);
    // With Plex the bar needs at least 6 letters and 80 items, and a sort by title in either
    // direction or none given; sorting by addedAt hides it.
    EXPECT_FALSE(plex->shouldShow(false, false, 5, std::nullopt, std::nullopt, 100));
    EXPECT_FALSE(plex->shouldShow(false, false, 6, std::nullopt, std::nullopt, 79));
    EXPECT_TRUE(plex->shouldShow(false, false, 6, std::nullopt, q("titleSort:desc"), 80));
    EXPECT_FALSE(plex->shouldShow(false, false, 6, std::nullopt, q("addedAt"), 80));
    EXPECT_FALSE(plex->shouldShow(true, false, 6, std::nullopt, std::nullopt, 80));
    EXPECT_FALSE(jellyfin->shouldShow(false, false, 27, std::nullopt, std::nullopt, 40));
    // An active letter keeps the bar visible even with 3 items left. Otherwise a narrow filter
    // would hide the very control that can clear it.
    EXPECT_TRUE(jellyfin->shouldShow(false, false, 27, q("K"), std::nullopt, 3));
    EXPECT_FALSE(jellyfin->shouldShow(false, true, 27, q("K"), std::nullopt, 300));

    const AlphaJumpHelper fixed(MediaBrowserAlphaBarStrategy::fixedLetters());
    QList<std::optional<QString>> applied;
    const auto apply = [&](std::optional<QString> prefix) { applied.append(prefix); };
    const auto scroll = [](int) { ADD_FAILURE() << "MediaBrowser letters do not scroll"; };
    const int k = int(fixed.letters().indexOf(q("K")));
    jellyfin->onLetterPressed(k, fixed, std::nullopt, apply, scroll);
    // Pressing the active letter again clears the filter, hence the nullopt in the list below.
    // Index 27 is past the last letter (26) and applies nothing, so four presses give three
    // entries.
    jellyfin->onLetterPressed(k, fixed, q("K"), apply, scroll);
    jellyfin->onLetterPressed(k + 2, fixed, q("K"), apply, scroll);
    jellyfin->onLetterPressed(27, fixed, std::nullopt, apply, scroll);
    EXPECT_EQ(applied, (QList<std::optional<QString>>{q("K"), std::nullopt, q("M")}));
    // The item index plays no part here: the highlighted letter is the active prefix, or empty
    // when there is none.
    EXPECT_EQ(jellyfin->currentLetter(40, fixed, q("K")), q("K"));
    EXPECT_EQ(jellyfin->currentLetter(40, fixed, std::nullopt), q(""));
}

TEST(AlphaJumpHelperTest, ScrollHandleDragsLetterByLetterAndHidesLater)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    QList<int> jumps;
    AlphaScrollHandleState handle;
    const QList<LibraryFirstCharacter> letters{{q("A"), 10}, {q("B"), 10}, {q("C"), 10}};
    handle.setInputs(letters, false, q("A"), true, [&](int index) { jumps.append(index); });
    EXPECT_TRUE(handle.isShown());
    // The thumb takes 44 of the 344, leaving 300 to travel, so a move of 10 is a fraction of 10 /
    // 300.
    handle.setTrackHeight(344);
    handle.dragStarted();
    handle.dragMoved(10);
    EXPECT_TRUE(jumps.isEmpty());
    EXPECT_NEAR(*handle.dragFraction(), 10.0 / 300.0, 1e-9);
    // The drag ends at 110 / 300 of 30 items, about item 11, which is in B. Only the change of
    // letter reports a jump, to B's start at 10, so eleven moves give one entry.
    for (int i = 0; i < 10; ++i)
        handle.dragMoved(10);
    EXPECT_EQ(jumps, QList<int>{10});
    EXPECT_EQ(handle.dragLetter(), q("B"));
    handle.dragEnded();
    handle.setInputs(letters, false, q("B"), false, [&](int index) { jumps.append(index); });
    // The handle stays for 2000 after the drag has ended and the inputs were renewed: still shown
    // at 1999, gone one step later.
    clock.advance(1999);
    EXPECT_TRUE(handle.isShown());
    clock.advance(1);
    EXPECT_FALSE(handle.isShown());

    EXPECT_TRUE(handle.canIncrease());
    EXPECT_TRUE(handle.canDecrease());
    // From B one step leads to C, which starts after 10 + 10 items.
    handle.step(1);
    EXPECT_EQ(jumps.last(), 20);

    // A track no taller than the thumb does not drag.
    AlphaScrollHandleState small;
    small.setInputs(letters, false, q("A"), false, [&](int index) { jumps.append(index); });
    // The track equals the thumb's 44, so there is no travel to divide by, and even a move of 500
    // must not report a jump.
    small.setTrackHeight(44);
    small.dragStarted();
    const int before = int(jumps.size());
    small.dragMoved(500);
    EXPECT_EQ(jumps.size(), before);
}

} // namespace
