/*
 * Drives the focusable controls with key events inside one QML scene, and checks the shape and
 * colour functions behind them directly. A scene test gives a named item focus, sends keys, and
 * reads counters and values that the QML handlers write to the home item. The fixture loads the
 * scene anew for each test, so a count read late in a test includes the presses made earlier in
 * it. The remaining tests build state objects without QML and feed them through setters or
 * setProperty.
 */
#include "app/widgets/controls/focusable_controls.h"

#include "app/widgets/controls/expressive_button_group.h"

#include <QSignalSpy>

#include "tests/app/widgets/ui_scene.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// The home item owns the values: slider, segments and switch report a new value, and the handler
// writes it back into level, mode or subtitles, from which a binding feeds the control again.
// Positions matter as well, since the tests move between items with arrow keys: "above" lies over
// the bar, and the subtitles row lies under the segments. Action "b" has no handler, which is what
// disables it.
constexpr auto focusableControlsSceneQml = R"(
import QtQuick
import Zorvan

Item {
    id: home
    property int leftRuns: 0
    property int pressedA: 0
    property int pressedC: 0
    property real level: 50
    property int changes: 0
    property int changeEnds: 0
    property int backPresses: 0
    property var mode: "day"
    property int commits: 0
    property bool subtitles: false

    FocusableWrapper { objectName: "above"; x: 0; y: 0; width: 60; height: 40 }
    FocusableButton { objectName: "button"; x: 100; y: 0; text: "Play"; onPressed: {} }
    FocusableButton { objectName: "inert"; x: 250; y: 0; text: "Nothing"; enabled: false; autofocus: true }

    FocusableActionBar {
        objectName: "bar"
        y: 100
        spacing: 4
        onNavigateLeft: home.leftRuns++
        actions: [
            FocusableAction { actionId: "a"; icon: 0xE5CD; onPressed: home.pressedA++ },
            FocusableAction { actionId: "b"; icon: 0xE5CD },
            FocusableAction { actionId: "c"; icon: 0xE5CD; onPressed: home.pressedC++ }
        ]
    }
    FocusableActionBar {
        objectName: "plainBar"
        y: 200
        actions: [ FocusableAction { actionId: "only"; icon: 0xE5CD; onPressed: {} } ]
    }
    FocusableSlider {
        objectName: "slider"
        y: 300
        from: 0; to: 100
        value: home.level
        onChanged: v => { home.level = v; home.changes++ }
        onChangeEnd: home.changeEnds++
    }
    FocusableTabChip { objectName: "chip"; x: 400; y: 300; label: "Season 1" }
    FocusableWrapper { objectName: "rightOfChip"; x: 600; y: 300; width: 40; height: 40 }
    ExpressiveButtonGroup {
        objectName: "group"
        x: 0; y: 400
        segments: [ { value: "day", label: "Day" }, { value: "week", label: "Week" } ]
        selected: home.mode
        onSelectionChanged: v => { home.mode = v; home.commits++ }
    }
    FocusableSwitchListTile {
        objectName: "subtitlesTile"
        x: 0; y: 480; width: 300
        title: "Subtitles"
        checked: home.subtitles
        onToggled: v => home.subtitles = v
    }
    AppBarBackButton {
        objectName: "back"
        x: 300; y: 300
        hasPressedHandler: true
        onPressed: home.backPresses++
    }
}
)";

class Controls : public test::UiScene
{
protected:
    void SetUp() override { loadHome(focusableControlsSceneQml); }
    // Yields null when the named item is of another type, so a test that uses the result at once
    // relies on the name being right. The bar's actions are found by their actionId, such as "a"
    // or "c".
    FocusableWrapperState *wrapper(const char *name) const { return qobject_cast<FocusableWrapperState *>(item(name)); }
    qreal opacityOf(const char *name) const { return item(name)->opacity(); }
    // A name that is no property of the home item reads as 0, because an invalid variant converts
    // to that.
    int count(const char *name) const { return home->property(name).toInt(); }
};

TEST_F(Controls, KeyboardModeFadesWhatIsNotFocused)
{
    auto *button = wrapper("button");
    auto *bar = qobject_cast<FocusableActionBarState *>(item("bar"));
    ASSERT_TRUE(button && bar);
    // This wrapper sits at the left edge with nothing further left, so the arrow sent below
    // switches the mode without moving the focus.
    ASSERT_TRUE(wrapper("above")->requestFocus());
    EXPECT_EQ(button->property("contentOpacity").toReal(), 1.0) << "pointer mode";
    EXPECT_EQ(bar->opacity(), 1.0);

    press(Qt::Key_Left); // an arrow: keyboard mode, focus stays
    ASSERT_TRUE(manager->inputMode().isKeyboardMode());
    EXPECT_EQ(button->property("contentOpacity").toReal(), 0.6);
    EXPECT_EQ(bar->opacity(), 0.6);

    ASSERT_TRUE(wrapper("c")->requestFocus());
    EXPECT_TRUE(bar->isRowFocused());
    EXPECT_EQ(bar->opacity(), 1.0);
    EXPECT_EQ(opacityOf("c"), 1.0);
    EXPECT_EQ(opacityOf("a"), 0.6);

    // Both ways to gain focus are checked: the explicit request, and the autofocus flag that the
    // scene sets on this disabled button.
    EXPECT_FALSE(wrapper("inert")->requestFocus()) << "a button without an action takes no focus";
    EXPECT_FALSE(wrapper("inert")->isFocused()) << "nor autofocus";
}

TEST_F(Controls, TheActionBarMovesBetweenEnabledActionsAndStopsAtItsEnds)
{
    auto *bar = qobject_cast<FocusableActionBarState *>(item("bar"));
    std::vector<bool> rowChanges;
    QObject::connect(bar, &FocusableActionBarState::rowFocusChanged,
                     [&rowChanges](bool f) { rowChanges.push_back(f); });
    struct Step
    {
        const char *from;
        int key;
        const char *to;
    };
    const Step steps[] = {
            {"a", Qt::Key_Right, "c"}, // b is disabled
            {"c", Qt::Key_Right, "c"}, // the end: swallowed
            {"c", Qt::Key_Left, "a"},       {"a", Qt::Key_Left, "a"}, // runs the bar's left action
            {"only", Qt::Key_Left, "only"}, // no left action: swallowed
            {"a", Qt::Key_Up, "above"}, // no up action: the default traversal
    };
    // Each row focuses its own starting item first, so no row depends on where the one before it
    // ended.
    for (const Step &step : steps) {
        ASSERT_TRUE(wrapper(step.from)->requestFocus()) << step.from;
        press(step.key);
        EXPECT_EQ(focusedName(), QString::fromLatin1(step.to)) << "from " << step.from;
    }
    // Of the three rows that press Left, just the one from "a" reaches this handler. From "c" the
    // key is used up by the move to "a", and the plain bar has no handler. A count of 2 would mean
    // that a move inside the bar also ran the edge action.
    EXPECT_EQ(count("leftRuns"), 1);
    // The arrows skipping "b" does not prove this: a direct request takes another path and has to
    // be refused too.
    EXPECT_FALSE(wrapper("b")->requestFocus());

    ASSERT_TRUE(wrapper("a")->requestFocus());
    press(Qt::Key_Return);
    EXPECT_EQ(count("pressedA"), 1);
    // The first action already holds the focus here, and the call still reports success.
    EXPECT_TRUE(bar->requestFocusOnFirst());
    EXPECT_EQ(focusedName(), u"a"_s);
    // The steps enter the bar, leave it for the plain bar and for "above", and come back, so the
    // signal has to fire. Two equal neighbours in the list would mean that a move from one action
    // to another, such as "a" to "c", was told as a change of the whole row.
    EXPECT_FALSE(rowChanges.empty());
    for (std::size_t i = 1; i < rowChanges.size(); ++i)
        EXPECT_NE(rowChanges[i], rowChanges[i - 1]) << "only changes are told";
}

TEST_F(Controls, TheSliderStepsByItsDivisionsWithinItsRange)
{
    struct Case
    {
        int divisions;
        qreal start;
        int key;
        qreal expected;
    };
    // Without divisions the step on this range is 5, and four divisions make it 25. The last three
    // rows reach the ends: 98 + 5 = 103 is held at 100, 100 stays where it is, and 2 - 5 = -3 is
    // held at 0.
    const Case cases[] = {
            {0, 50, Qt::Key_Right, 55},  {4, 50, Qt::Key_Right, 75},   {4, 50, Qt::Key_Left, 25},
            {0, 98, Qt::Key_Right, 100}, {0, 100, Qt::Key_Right, 100}, {0, 2, Qt::Key_Left, 0},
    };
    QQuickItem *slider = item("slider");
    ASSERT_TRUE(wrapper("slider")->requestFocus());
    for (const Case &c : cases) {
        slider->setProperty("divisions", c.divisions);
        home->setProperty("level", c.start);
        // The counters run on through all rows, so each row compares with its own starting counts.
        const int changes = count("changes");
        const int ends = count("changeEnds");
        send(c.key, QEvent::KeyPress);
        EXPECT_EQ(home->property("level").toReal(), c.expected) << c.divisions << " from " << c.start;
        send(c.key, QEvent::KeyRelease);
        // This holds for the row starting at 100 too: the slider reports a change and its end even
        // when the limit leaves the value as it was. Reading the counts after the key-up shows
        // that the release adds nothing.
        EXPECT_EQ(count("changes"), changes + 1) << "the key-up does nothing";
        EXPECT_EQ(count("changeEnds"), ends + 1);
    }
    // The step is the range divided by its divisions, or by twenty when there are none: 100 / 4 =
    // 25 and 1 / 20 = 0.05. The fractions are compared with a tolerance, as 0.05 has no exact
    // binary form.
    EXPECT_EQ(sliderStep(0, 100, 0), 5);
    EXPECT_EQ(sliderStep(0, 100, 4), 25);
    EXPECT_DOUBLE_EQ(sliderStep(0, 1, 0), 0.05);
    EXPECT_DOUBLE_EQ(sliderStep(0, 1, 4), 0.25);

    // The arrow keys above have left the scene in keyboard mode, and both width checks depend on
    // that.
    QQuickItem *thumb = item("sliderThumb");
    ASSERT_TRUE(thumb);
    EXPECT_GT(thumb->width(), 0) << "focused in keyboard mode";
    ASSERT_TRUE(wrapper("above")->requestFocus());
    EXPECT_EQ(thumb->width(), 0) << "hidden while unfocused in keyboard mode";
}

// Sending the two halves of the key apart lets the test look between them. The count has to be 1
// before the key-up; a button that acted on both halves would reach 2.
TEST_F(Controls, SpacePressesTheBackButtonOnKeyDownAndSwallowsItsKeyUp)
{
    ASSERT_TRUE(wrapper("back")->requestFocus());
    send(Qt::Key_Space, QEvent::KeyPress);
    EXPECT_EQ(count("backPresses"), 1);
    send(Qt::Key_Space, QEvent::KeyRelease);
    EXPECT_EQ(count("backPresses"), 1);
    press(Qt::Key_Return);
    EXPECT_EQ(count("backPresses"), 2);
}

// Focus and selection are separate here: arrows move just the focus, and Return commits the
// focused segment if its value differs from the selected one.
TEST_F(Controls, SegmentsCommitOnlyAChangeAndStopAtTheEndsAndSwitchRowsFlip)
{
    // The segments carry names built from their index, not the objectName that the scene gives the
    // group.
    ASSERT_TRUE(wrapper("ButtonGroup[0]")->requestFocus());
    press(Qt::Key_Left);
    EXPECT_EQ(focusedName(), u"ButtonGroup[0]"_s) << "the first segment keeps Left";
    press(Qt::Key_Return);
    EXPECT_EQ(count("commits"), 0) << "the selected segment commits nothing";
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), u"ButtonGroup[1]"_s);
    press(Qt::Key_Right);
    EXPECT_EQ(focusedName(), u"ButtonGroup[1]"_s) << "the last segment keeps Right";
    press(Qt::Key_Return);
    EXPECT_EQ(count("commits"), 1);
    EXPECT_EQ(home->property("mode").toString(), u"week"_s);
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"subtitlesTile"_s) << "Down leaves the group";
    ASSERT_TRUE(wrapper("ButtonGroup[0]")->requestFocus());
    press(Qt::Key_Up);
    // Eleven letters are the length of "ButtonGroup", so the check fails for either segment while
    // leaving open which item Up lands on.
    EXPECT_NE(focusedName().left(11), u"ButtonGroup"_s) << "Up leaves the group";

    // The second Return can switch the row off only because the handler stored the first result in
    // subtitles and the binding passed it back.
    ASSERT_TRUE(wrapper("subtitlesTile")->requestFocus());
    press(Qt::Key_Return);
    EXPECT_TRUE(home->property("subtitles").toBool());
    press(Qt::Key_Return);
    EXPECT_FALSE(home->property("subtitles").toBool());
}

TEST(ExpressiveButtonGroup, CornersByPositionSelectionAndPress)
{
    struct Case
    {
        const char *name;
        int index;
        int count;
        bool selected;
        bool pressed;
        SegmentRadii expected;
    };
    // The first number of a pair is the radius on the leading side, the second on the trailing
    // side. An outer side gets 100 and a side that meets a neighbour gets 8, so the first of two
    // has {100, 8} and a single segment {100, 100}. Selection overrides the position with a full
    // pill, which shrinks to 20 while pressed; a pressed middle segment that is not selected gets
    // 5.
    const Case cases[] = {
            {"selected: a pill", 1, 3, true, false, {100, 100}},
            {"selected and pressed", 0, 3, true, true, {20, 20}},
            {"first of two, not selected", 0, 2, false, false, {100, 8}},
            {"last of two, not selected", 1, 2, false, false, {8, 100}},
            {"middle, pressed", 1, 3, false, true, {5, 5}},
            {"a single segment", 0, 1, false, false, {100, 100}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expressiveSegmentRadii(c.index, c.count, c.selected, c.pressed), c.expected) << c.name;

    // A selected segment takes the primary colour, and with the second flag a quarter of the
    // surface is mixed in, which turns 200 into 150 over black. An unselected one takes the
    // content colour at alpha 0.08, 0.12 with the third flag, or 0.18 with the second, which wins
    // when both are set.
    const SegmentPalette palette{.primary = QColor(200, 200, 200), .surface = Qt::black, .content = Qt::white};
    EXPECT_EQ(expressiveSegmentFill(palette, true, false, true), QColor(200, 200, 200));
    EXPECT_EQ(expressiveSegmentFill(palette, true, true, false), QColor(150, 150, 150));
    EXPECT_EQ(expressiveSegmentFill(palette, false, true, true), withAlpha(Qt::white, 0.18));
    EXPECT_EQ(expressiveSegmentFill(palette, false, false, true), withAlpha(Qt::white, 0.12));
    EXPECT_EQ(expressiveSegmentFill(palette, false, false, false), withAlpha(Qt::white, 0.08));
}

TEST(ExpressiveButtonGroup, PressTimesCommitsAndWhatAChangeForgets)
{
    ExpressiveButtonGroupState group;
    const QVariantList two{QVariantMap{{u"value"_s, u"a"_s}}, QVariantMap{{u"value"_s, u"b"_s}}};
    group.setSegments(two);
    group.setSelected(u"a"_s);
    QSignalSpy commits(&group, &ExpressiveButtonGroupState::selectionChanged);
    group.commit(0);
    EXPECT_EQ(commits.count(), 0) << "the selected segment commits nothing";
    group.commit(1);
    ASSERT_EQ(commits.count(), 1);
    EXPECT_EQ(commits.at(0).at(0).toString(), u"b"_s);
    EXPECT_FALSE(group.isSelected(1)) << "the owner passes the value back";

    EXPECT_EQ(group.shapeAnimationDuration(false, false), 350);
    group.pointerDown(0);
    EXPECT_EQ(group.pressedIndex(), 0);
    EXPECT_EQ(group.shapeAnimationDuration(true, false), 120) << "pressing morphs quickly";
    // The release moves the index from pressed to released: pressedIndex falls back to -1 and
    // releasedIndex becomes 0 until the selected value changes.
    group.pointerUp(0);
    EXPECT_EQ(group.pressedIndex(), -1);
    EXPECT_EQ(group.releasedIndex(), 0) << "and so does the release";
    // An owner may pass the same value again at any time, and that must not end the quick morph
    // early.
    group.setSelected(u"a"_s);
    EXPECT_EQ(group.releasedIndex(), 0) << "the same value keeps it";
    group.setSelected(u"b"_s);
    EXPECT_EQ(group.releasedIndex(), -1) << "a new value: the slow shape time again";

    group.hoverEntered(1);
    group.pointerDown(1);
    // The exit from one segment can arrive after the entry into the next, so an exit clears the
    // hover only if it names the hovered segment.
    group.hoverExited(0);
    EXPECT_EQ(group.hoveredIndex(), 1) << "leaving another segment clears nothing";
    // An index kept from the old list could now mean another segment, so press and hover are both
    // dropped, although index 1 still exists in the longer list.
    group.setSegments(two + QVariantList{QVariantMap{{u"value"_s, u"c"_s}}});
    EXPECT_EQ(group.pressedIndex(), -1);
    EXPECT_EQ(group.hoveredIndex(), -1);

    // With reduced effects the durations are zero whatever was asked for, so 120 and 200 both
    // become 0.
    group.setProperty("reducedEffects", true);
    EXPECT_EQ(group.shapeAnimationDuration(true, false), 0);
    EXPECT_EQ(group.reducedDuration(200), 0);
}

TEST(ControlColors, TabChipsAndBackButtonsByState)
{
    const QColor primary(0xED, 0xED, 0xED);
    const QColor surface(0x1C, 0x1C, 0x1E);
    TabChipColors chip;
    chip.setProperty("primary", primary);
    chip.setProperty("onPrimary", QColor(Qt::black));
    chip.setProperty("surface", surface);
    chip.setProperty("onSurface", primary);
    chip.setProperty("secondaryContainer", QColor(0x44, 0x44, 0x44));
    chip.setProperty("onSecondaryContainer", primary);
    struct Case
    {
        bool selected;
        bool focused;
        bool tv;
        QColor background;
    };
    // Focus in keyboard mode gives the full primary colour, and a selected chip then mixes in a
    // quarter of the surface so that it still differs from its focused neighbours. Without focus,
    // the tv flag makes a selected chip solid instead of 0.22 opaque, and moves an unselected one
    // from faint primary to the secondary container.
    const Case cases[] = {
            {true, true, false, mixColors(primary, surface, 0.25)},
            {false, true, false, primary},
            {true, false, true, primary},
            {true, false, false, withAlpha(primary, 0.22)},
            {false, false, false, withAlpha(primary, 0.08)},
            {false, false, true, withAlpha(QColor(0x44, 0x44, 0x44), 0.38)},
    };
    // One chip serves all rows, so every row sets all three flags; a flag left over from the row
    // before would change the result.
    for (const Case &c : cases) {
        chip.setProperty("selected", c.selected);
        chip.setProperty("focusedInKeyboardMode", c.focused);
        chip.setProperty("tv", c.tv);
        EXPECT_EQ(chip.background(), c.background) << c.selected << c.focused << c.tv;
    }
    // The weight is the share of the second colour: 200 * 0.75 + 0 * 0.25 = 150.
    EXPECT_EQ(mixColors(QColor(200, 200, 200), QColor(0, 0, 0), 0.25), QColor(150, 150, 150));

    BackButtonColors back;
    back.setProperty("style", u"plain"_s);
    back.setProperty("dark", false);
    EXPECT_EQ(back.icon(), QColor(Qt::black));
    EXPECT_EQ(back.hover(), withAlpha(Qt::black, 0.2));
    // Only the alpha is compared, since the colour under a zero alpha cannot be seen.
    EXPECT_EQ(back.rest().alpha(), 0);
}

} // namespace
} // namespace zorvan
