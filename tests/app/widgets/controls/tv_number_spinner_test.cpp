/*
 * Checks the number spinner on a clock moved by hand, first as a bare state object and then inside
 * a QML scene. The spinner emits the next value and leaves storing it to its owner, so most tests
 * supply an owner that hands the value back. A held key or button steps through the spinner's own
 * timed repeat, while the platform's repeated key events are swallowed. That repeat is blocked at
 * a bound and ends with the key-up, a call to stopRepeat or the loss of focus.
 */
#include "app/widgets/controls/tv_number_spinner.h"

#include "app/i18n/translation_provider.h"
#include "app/utils/clock.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/key_events.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::plainKey;

// A spinner whose owner takes every new value, as a screen's binding does.
class SpinnerOwner
{
public:
    explicit SpinnerOwner(int value, int min, int max, int step = 1)
    {
        spinner.setMin(min);
        spinner.setMax(max);
        spinner.setStep(step);
        spinner.setValue(value);
        // Connected after the set-up, so nothing from the setters can reach the list.
        QObject::connect(&spinner, &TvNumberSpinnerState::changed, &spinner, [this](int next) {
            reported.push_back(next);
            // Without this, every repeat would count from the same old value and report the same
            // number again.
            spinner.setValue(next);
        });
    }
    TvNumberSpinnerState spinner;
    std::vector<int> reported;
};

class TvNumberSpinnerTest : public ::testing::Test
{
protected:
    ManualClock clock;
    // Declared after the clock it refers to, so it is built later and destroyed first. Time stands
    // still in these tests until advance is called.
    ScopedClock scoped{clock};
};

TEST_F(TvNumberSpinnerTest, AStepLeavingTheBoundsDoesNothingAndNothingIsClamped)
{
    struct Case
    {
        int value, min, max, step;
        bool up;
        std::optional<int> reported;
        bool canDecrement, canIncrement;
    };
    // A step that would pass a bound is dropped whole: 27 + 5 = 32 is over 30, so nothing is
    // reported, and 2 - 5 = -3 is under 0. The buttons compare just the value with the bound, so
    // plus stays enabled at 27 and goes off at 30.
    const Case cases[] = {
            {10, 1, 30, 1, true, 11, true, true},
            {27, 0, 30, 5, true, std::nullopt, true, true}, // 3 below max: no snap to 30, plus still enabled
            {25, 0, 30, 5, true, 30, true, true},
            {30, 0, 30, 1, true, std::nullopt, true, false},
            {2, 0, 100, 5, false, std::nullopt, true, true},
            {5, 0, 100, 5, false, 0, true, true},
            {0, 0, 360, 5, false, std::nullopt, false, true},
    };
    for (const Case &c : cases) {
        TvNumberSpinnerState spinner;
        spinner.setMin(c.min);
        spinner.setMax(c.max);
        spinner.setStep(c.step);
        spinner.setValue(c.value);
        QSignalSpy changed(&spinner, &TvNumberSpinnerState::changed);
        c.up ? spinner.increment() : spinner.decrement();
        ASSERT_EQ(changed.size(), c.reported ? 1 : 0) << c.value << (c.up ? " up" : " down");
        if (c.reported) {
            EXPECT_EQ(changed.at(0).at(0).toInt(), *c.reported);
        }
        EXPECT_EQ(spinner.value(), c.value) << "the owner keeps the value";
        EXPECT_EQ(spinner.canDecrement(), c.canDecrement) << c.value;
        EXPECT_EQ(spinner.canIncrement(), c.canIncrement) << c.value;
    }
}

TEST_F(TvNumberSpinnerTest, ArrowsStepOnlyTheirWayAndSwallowThePlatformsRepeats)
{
    using K = KeyEventKind;
    struct Case
    {
        bool verticalAdjust;
        int key;
        K kind;
        KeyResult result;
        std::vector<int> reported;
    };
    // A handled key with an empty list was swallowed: it takes no step, but does not reach the
    // focus traversal either. An ignored key is left for others to act on. The spinner starts at
    // 10, so one step reports 11 or 9.
    const Case cases[] = {
            {false, Qt::Key_Right, K::down, KeyResult::handled, {11}},
            {false, Qt::Key_Left, K::down, KeyResult::handled, {9}},
            {false, Qt::Key_Right, K::repeat, KeyResult::handled, {}},
            {false, Qt::Key_Right, K::up, KeyResult::handled, {}},
            // Up and Down move the focus between rows.
            {false, Qt::Key_Up, K::down, KeyResult::ignored, {}},
            {false, Qt::Key_Down, K::repeat, KeyResult::ignored, {}},
            {false, Qt::Key_Down, K::up, KeyResult::ignored, {}},
            {true, Qt::Key_Up, K::down, KeyResult::handled, {11}},
            {true, Qt::Key_Down, K::down, KeyResult::handled, {9}},
            // A held Up must not walk the focus away while the spinner repeats.
            {true, Qt::Key_Up, K::repeat, KeyResult::handled, {}},
            {true, Qt::Key_Down, K::up, KeyResult::handled, {}},
            // Select and Back are the wrapper's.
            {true, Qt::Key_Return, K::down, KeyResult::ignored, {}},
            {false, Qt::Key_Escape, K::up, KeyResult::ignored, {}},
            {false, Qt::Key_A, K::down, KeyResult::ignored, {}},
    };
    for (const Case &c : cases) {
        SpinnerOwner owner(10, 0, 30);
        owner.spinner.setVerticalAdjust(c.verticalAdjust);
        EXPECT_EQ(owner.spinner.handleKey(plainKey(c.key, c.kind)), c.result)
                << c.key << " kind " << int(c.kind) << " vertical " << c.verticalAdjust;
        EXPECT_EQ(owner.reported, c.reported) << c.key << " kind " << int(c.kind);
        // A key-down row leaves a repeat running, which has to end before the owner goes away with
        // its row.
        owner.spinner.stopRepeat();
    }
}

TEST_F(TvNumberSpinnerTest, AHeldKeyStepsAtOnceAfter400MsThenEvery100MsUntilTheBoundAndTheKeyUp)
{
    SpinnerOwner owner(24, 1, 30);
    std::vector<qint64> at;
    QObject::connect(&owner.spinner, &TvNumberSpinnerState::changed, &owner.spinner,
                     [&] { at.push_back(clock.steadyMs()); });
    const qint64 start = clock.steadyMs();
    ASSERT_EQ(owner.spinner.handleKey(plainKey(Qt::Key_Right)), KeyResult::handled);
    // Twenty rounds of 50 ms cover one second, and each also delivers a platform repeat that must
    // add no step. The value goes from 24 to 25 at once, to 26 at 400 ms and then up by one every
    // 100 ms to 30 at 800 ms; the ticks after that are blocked by the bound.
    for (int i = 0; i < 20; ++i) {
        clock.advance(50);
        owner.spinner.handleKey(plainKey(Qt::Key_Right, KeyEventKind::repeat));
    }
    EXPECT_EQ(owner.reported, (std::vector<int>{25, 26, 27, 28, 29, 30}));
    for (qint64 &t : at)
        t -= start;
    EXPECT_EQ(at, (std::vector<qint64>{0, 400, 500, 600, 700, 800}));
    EXPECT_TRUE(owner.spinner.isRepeating()) << "blocked by the bound, not stopped";

    owner.spinner.handleKey(plainKey(Qt::Key_Right, KeyEventKind::up));
    EXPECT_FALSE(owner.spinner.isRepeating());
    // Takes the value off the bound, so that a repeat still running would be able to step and show
    // itself.
    owner.spinner.setValue(20);
    clock.advance(1000);
    EXPECT_EQ(owner.spinner.value(), 20) << "nothing after the key-up";

    // Left starts its own repeat in place of a running one.
    owner.spinner.handleKey(plainKey(Qt::Key_Right));
    // Left steps from 21 to 20 at once, and its repeat takes the value to 19 after 400 ms. If the
    // repeat from Right were still alive, it would step up at the same moment and spoil that
    // result.
    owner.spinner.handleKey(plainKey(Qt::Key_Left));
    clock.advance(400);
    EXPECT_EQ(owner.spinner.value(), 19) << "21, then 20 and 19 from Left";
}

TEST_F(TvNumberSpinnerTest, OnlyAStandardSpinnersHeldButtonRepeats)
{
    struct Case
    {
        TvNumberSpinnerDensity density;
        int value;
        bool repeats;
    };
    // Half a second of holding gives three steps, at 0, 400 and 500 ms. The other two rows report
    // nothing at all, not even the first step.
    const Case cases[] = {
            {TvNumberSpinnerDensity::standard, 10, true},
            {TvNumberSpinnerDensity::compact, 10, false},
            {TvNumberSpinnerDensity::standard, 30, false}, // the plus button is disabled at max
    };
    for (const Case &c : cases) {
        SpinnerOwner owner(c.value, 0, 30);
        owner.spinner.setDensity(c.density);
        owner.spinner.holdButton(true);
        clock.advance(500);
        EXPECT_EQ(owner.reported.size(), c.repeats ? 3u : 0u) << int(c.density) << " at " << c.value;
        owner.spinner.stopRepeat();
        // Another half second after the stop would add five steps if the repeat had survived, so
        // the count has to stay the same.
        clock.advance(500);
        EXPECT_EQ(owner.reported.size(), c.repeats ? 3u : 0u) << "released";
    }
}

// The column is the owner here: its handler stores each reported number, and the binding on value
// passes it back to the spinner.
constexpr auto spinnerSceneQml = R"(
import QtQuick
import Zorvan

Column {
    property int number: 10
    TvNumberSpinner {
        objectName: "spinner"
        width: 300
        value: parent.number
        min: 0
        max: 30
        onChanged: value => parent.number = value
    }
    FocusableWrapper { objectName: "below"; width: 80; height: 40 }
}
)";

class TvNumberSpinnerScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        // The singletons have to be in place before the scene loads, because its items use them as
        // they are created.
        QmlSingletons::provide(engine, translations);
        loadHome(spinnerSceneQml);
        manager->inputMode().setMode(InputMode::keyboard);
    }
    int number() const { return home->property("number").toInt(); }

    i18n::TranslationProvider translations{locale};
};

TEST_F(TvNumberSpinnerScene, FocusLeavingWhileRightIsHeldStopsTheRepeatAndDownLeavesTheRow)
{
    auto *spinner = qobject_cast<FocusableWrapperState *>(item("spinner"));
    ASSERT_TRUE(spinner && spinner->requestFocus());
    frame();
    send(Qt::Key_Right, QEvent::KeyPress);
    // The key-down already took the number from 10 to 11. This second press without a release has
    // to be recognised as a repeat, or it would step to 12 or move the focus.
    send(Qt::Key_Right, QEvent::KeyPress); // the platform's repeat
    EXPECT_EQ(number(), 11);
    EXPECT_EQ(focusedName(), u"spinner"_s) << "the repeat did not move the focus";
    clock.advance(400);
    EXPECT_EQ(number(), 12);
    EXPECT_EQ(item("spinnerValue")->property("text").toString(), u"12"_s);

    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("below"))->requestFocus());
    // No key-up has been sent yet, so only the loss of focus can have ended the repeat. Had it
    // gone on, this second would have added ten steps and brought the number to 22.
    clock.advance(1000);
    EXPECT_EQ(number(), 12) << "the repeat ended with the focus";
    // The release now goes to the item that took the focus, so the spinner does not see it.
    send(Qt::Key_Right, QEvent::KeyRelease);

    ASSERT_TRUE(spinner->requestFocus());
    press(Qt::Key_Down);
    EXPECT_EQ(focusedName(), u"below"_s) << "without vertical adjustment Down moves on";
    EXPECT_EQ(number(), 12);
}

TEST_F(TvNumberSpinnerScene, TheButtonsStepOnceAndCarryTheirNames)
{
    QQuickItem *plus = item("spinnerIncrement");
    QQuickItem *minus = item("spinnerDecrement");
    ASSERT_TRUE(plus && minus);
    // The click needs a position in the window, so the centre of the button is mapped out of its
    // own coordinates first.
    const QPointF centre = plus->mapToScene(QPointF(plus->width() / 2, plus->height() / 2));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
    EXPECT_EQ(number(), 11);
    // Writing the owner's number reaches the spinner through the binding, and 0 equals min, so the
    // minus button goes off while plus stays on.
    home->setProperty("number", 0);
    EXPECT_FALSE(minus->isEnabled()) << "nothing below min";
    EXPECT_TRUE(plus->isEnabled());
    EXPECT_EQ(plus->property("accessibleName").toString(), u"Increase"_s);
    EXPECT_EQ(minus->property("accessibleName").toString(), u"Decrease"_s);
}

} // namespace
} // namespace zorvan
