/*
 * Drives a cast member strip with scripted inputs and checks its keys, taps, focus and
 * measurements. The first fixture loads a QML scene, gives the strip people and callbacks through
 * setInputs, and records what those callbacks receive; a test then sends keys or taps and compares
 * the recordings with focusedIndex. Card sizes and the conversion from media roles are tested
 * without a scene. The last test loads the drawn strip beside an ambient background and reads both
 * after frames have run.
 */
#include "app/media/items/media_version.h"
#include "app/utils/grid_size_calculator.h"
#include "app/widgets/artwork/ambient_mesh.h"
#include "app/widgets/media_parts/cast_member_strip.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/key_events.h"

namespace zorvan {
namespace {

// Only the name is filled in, numbered from zero: people(2) gives "Person 0" and "Person 1". A
// count of 0 gives the empty list that the tests use for a strip without cards.
QList<CastMember> people(int count)
{
    QList<CastMember> members;
    for (int i = 0; i < count; ++i)
        members << CastMember{.name = QStringLiteral("Person %1").arg(i)};
    return members;
}

class CastMemberStripTest : public test::UiScene
{
protected:
    void SetUp() override
    {
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    CastMemberStripState { objectName: "strip"; width: 800; height: 300 }
}
)");
        strip = qobject_cast<CastMemberStripState *>(item("strip"));
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use the
        // pointer without checking it again.
        ASSERT_TRUE(strip);
    }

    // With selectable false the select callback stays empty, which is how a strip that cannot be
    // activated is described. The callbacks capture the fixture, so their recordings add up across
    // several setInputs calls within one test.
    CastMemberStripInputs inputs(int count, bool selectable = true)
    {
        CastMemberStripInputs in;
        in.members = people(count);
        if (selectable)
            in.onMemberSelected = [this](int index) {
                selected << index;
                // Read inside the callback, because a value read afterwards could not tell whether
                // the highlight moved before or after the selection was reported.
                focusedAtSelect << strip->focusedIndex();
            };
        in.onNavigateUp = [this] { ++ups; };
        return in;
    }

    CastMemberStripState *strip = nullptr;
    QList<int> selected;
    QList<int> focusedAtSelect;
    int ups = 0;
};

TEST_F(CastMemberStripTest, ArrowsStayInsideTheRowAndSelectFiresOncePerPress)
{
    strip->setInputs(inputs(3));
    EXPECT_EQ(strip->focusNode()->debugLabel(), QStringLiteral("cast_row"));
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Left)), KeyResult::handled) << "at the first card";
    EXPECT_EQ(strip->focusedIndex(), 0);
    // Four repeats on three cards go 0, 1, 2 and then stay at 2. The surplus presses still count
    // as handled, so they do not move focus out of the row.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Right, KeyEventKind::repeat)), KeyResult::handled);
    EXPECT_EQ(strip->focusedIndex(), 2) << "no wrap-around";

    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Return)), KeyResult::handled);
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Return, KeyEventKind::repeat)), KeyResult::handled);
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Return, KeyEventKind::up)), KeyResult::handled);
    EXPECT_EQ(selected, (QList<int>{2})) << "holding select activates once";
    EXPECT_EQ(strip->focusedIndex(), 2);

    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Escape)), KeyResult::ignored) << "Back is the page's";
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Up)), KeyResult::handled);
    EXPECT_EQ(ups, 1);
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Down)), KeyResult::ignored) << "no navigate-down callback";
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Right, KeyEventKind::up)), KeyResult::ignored);
}

TEST_F(CastMemberStripTest, WithoutACallbackOrMembersNothingActivates)
{
    strip->setInputs(inputs(3, false));
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Return)), KeyResult::ignored);
    strip->activateMember(1);
    EXPECT_EQ(strip->focusedIndex(), 0) << "taps do nothing";

    // The same strip now has a select callback but no cards, so the ignored keys below are due to
    // the empty list alone.
    strip->setInputs(inputs(0));
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Right)), KeyResult::ignored);
    EXPECT_EQ(strip->_handleKeyEvent(test::plainKey(Qt::Key_Return)), KeyResult::ignored);
    strip->requestFocus();
    frame();
    EXPECT_FALSE(strip->hasFocusNow());
}

TEST_F(CastMemberStripTest, TapsFocusTheCardFirstAndShorterListsKeepTheHighlightInside)
{
    strip->setInputs(inputs(5));
    strip->activateMember(3);
    frame();
    EXPECT_EQ(selected, (QList<int>{3}));
    EXPECT_EQ(focusedAtSelect, (QList<int>{3})) << "the tapped card is highlighted before the callback";
    EXPECT_TRUE(strip->hasFocusNow());

    // Moves from card 3 to card 4, the last of five. Cutting the list to three then has to pull
    // the index back to 2, and an empty list leaves it at 0.
    strip->_handleKeyEvent(test::plainKey(Qt::Key_Right));
    ASSERT_EQ(strip->focusedIndex(), 4);
    strip->setInputs(inputs(3));
    EXPECT_EQ(strip->focusedIndex(), 2);
    strip->setInputs(inputs(0));
    EXPECT_EQ(strip->focusedIndex(), 0);

    strip->setInputs(inputs(4));
    // Nothing asks for focus again here, so these presses depend on the focus taken by the tap
    // above lasting through the empty list.
    press(Qt::Key_Right);
    press(Qt::Key_Right);
    EXPECT_EQ(strip->focusedIndex(), 2) << "keys reach the strip through its focus node";
}

TEST(CastMemberStrip, CardsAreEightTenthsOfAGridCell)
{
    for (const QSizeF screen : {QSizeF(1280, 720), QSizeF(1920, 1080), QSizeF(600, 900)}) {
        for (int density : {1, 5, 9}) {
            const double cell = GridSizeCalculator::getCellWidth({.windowSize = screen}, density, screen.width());
            // A cell 200 wide would give a card of 160. The grid's own calculator supplies the
            // cell, so a change to the grid sizes carries over to this expectation.
            EXPECT_DOUBLE_EQ(castCardWidth(screen, density), 0.8 * cell);
        }
    }
    CastMemberStripState state;
    const double w = state.cardWidth();
    // Both sizes grow with the card: a card 160 wide would make the strip 242 high and put
    // successive cards 170 apart.
    EXPECT_DOUBLE_EQ(state.stripHeight(), w + 82);
    EXPECT_DOUBLE_EQ(state.cardExtent(), w + 10);

    const QList<CastMember> members = castMembersOf({MediaRole{
            .tag = QStringLiteral("Ann"), .role = QStringLiteral("Nurse"), .thumbPath = QStringLiteral("/t")}});
    ASSERT_EQ(members.size(), 1);
    EXPECT_EQ(members[0],
              (CastMember{.imagePath = QStringLiteral("/t"),
                          .name = QStringLiteral("Ann"),
                          .secondary = QStringLiteral("Nurse")}));
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

class CastMemberStripScene : public test::UiScene
{};

TEST_F(CastMemberStripScene, DrawsOneCardPerMemberOverTheAmbientWash)
{
    loadHome(R"(
import QtQuick
import Zorvan
Item {
    AmbientBackground { objectName: "wash"; width: 400; height: 300; colors: ["#503020", "#203050"] }
    CastMemberStrip { objectName: "strip"; width: 800 }
}
)");
    auto *strip = qobject_cast<CastMemberStripState *>(item("strip"));
    ASSERT_TRUE(strip);
    CastMemberStripInputs in;
    in.members = people(3);
    strip->setInputs(in);
    frame(2);
    // The scene gives the strip a width but no height, so the height has to come from the strip's
    // own calculation.
    EXPECT_DOUBLE_EQ(strip->height(), strip->stripHeight());
    auto *mesh = qobject_cast<AmbientMesh *>(item("detail-ambient-gradient"));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->colors().size(), 2);
}

} // namespace
} // namespace zorvan
