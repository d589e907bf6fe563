/*
 * Pins the numbers behind the chevron and label shown for a double-tap seek, then loads the QML
 * item and checks that it follows them. The drift curve maps a loop position to a progress from 0
 * to 1, and the state turns progress, direction and TV flag into offset, opacity and sizes. The
 * last test sets the same state on a real item in a window and measures where the chevron lands.
 */
#include "app/video_controls/double_tap_feedback.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/theme/focus_theme.h"
#include "app/utils/material_icons.h"
#include "app/utils/qml_singletons.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;

TEST(DoubleTapFeedback, TheChevronDriftsOutOverSeventyPercentOfTheLoopAndBack)
{
    struct Case
    {
        double t;
        double progress;
    };
    // ease-out to t 0.7, then ease-in-out back to 0 at the end of the loop.
    const std::vector<Case> cases = {{0, 0},         {0.35, 0.75}, {0.7, 1},  {0.85, 0.5},
                                     {0.775, 0.875}, {1, 0},       {-0.5, 0}, {2, 0}};
    // At t 0.35, half way to 0.7, the ease-out gives 1 - 0.5^2 = 0.75. On the way back t 0.775 is
    // a quarter of the last 0.3, so 1 - 2 x 0.25^2 = 0.875. Positions outside 0 to 1 count as the
    // nearer end.
    for (const Case &c : cases)
        EXPECT_NEAR(doubleTapChevronDrift(c.t), c.progress, 1e-9) << c.t;

    DoubleTapFeedbackState state;
    state.setDriftT(0.7);
    EXPECT_DOUBLE_EQ(state.chevronOffset(), 36 * 0.22) << "outwards, to the right";
    EXPECT_DOUBLE_EQ(state.chevronOpacity(), 1.0);
    state.setForward(false);
    EXPECT_DOUBLE_EQ(state.chevronOffset(), -36 * 0.22) << "outwards, to the left";
    EXPECT_EQ(state.chevronIcon(), 0xE5CB);
    state.setDriftT(0);
    EXPECT_DOUBLE_EQ(state.chevronOffset(), 0);
    // Opacity is 0.7 + 0.3 x progress, so the chevron stays visible at rest and reaches 0.925 at
    // progress 0.75.
    EXPECT_DOUBLE_EQ(state.chevronOpacity(), 0.7);
    state.setTvMode(true);
    state.setDriftT(0.35);
    EXPECT_DOUBLE_EQ(state.labelSize(), 34);
    EXPECT_DOUBLE_EQ(state.chevronSize(), 46);
    // The direction is still backward from the call above, hence the minus sign.
    EXPECT_NEAR(state.chevronOffset(), -0.75 * 46 * 0.22, 1e-9);
    EXPECT_NEAR(state.chevronOpacity(), 0.925, 1e-9);
}

TEST(DoubleTapFeedback, TheInsetIsSixtyOrFivePercentOnTvAndLeavesTwoHundredPixels)
{
    struct Case
    {
        double width;
        bool tv;
        double inset;
    };
    // TV takes 5% of the width, held between 60 and 160: 800 gives 40 and is raised to 60, 4000
    // gives 200 and is lowered to 160. Narrow windows shrink the inset further: 260 leaves (260 -
    // 200) / 2 = 30, and 150 leaves 0.
    const std::vector<Case> cases = {
            {1280, false, 60}, {1920, true, 96}, {800, true, 60},   {4000, true, 160},
            {260, false, 30},  {150, false, 0},  {3840, true, 160}, {300, true, 50},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(doubleTapFeedbackInset(c.width, c.tv), c.inset) << c.width << " tv " << c.tv;
}

// The QML: the row's order follows the side, and the chevron stands where the state puts it.
TEST(DoubleTapFeedback, DrawsTheChevronOutsideTheLabelOnTheSideOfTheSeek)
{
    registerIconFonts();
    FocusTheme theme{{.mode = ThemeMode::oled}};
    i18n::LocaleSettings locale;
    i18n::TranslationProvider texts{locale};
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    // The singletons go in before the component is created, so they exist when its bindings are
    // first evaluated.
    QmlSingletons::provide(engine, theme);
    QmlSingletons::provide(engine, texts);
    QQuickWindow window;
    window.resize(1280, 720);
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/Zorvan/video_controls/DoubleTapFeedback.qml")));
    // create() leaves ownership to the caller. Declared after the engine and the window, the item
    // is destroyed before both.
    std::unique_ptr<DoubleTapFeedbackState> feedback(qobject_cast<DoubleTapFeedbackState *>(component.create()));
    ASSERT_TRUE(feedback) << component.errorString().toStdString();
    feedback->setParentItem(window.contentItem());
    feedback->setSize(QSizeF(1280, 720));
    feedback->setVisible(false); // the loop stands still
    feedback->setProperty("seconds", 20);
    feedback->setProperty("label", QStringLiteral("20s"));
    window.show();

    auto *chevron = feedback->findChild<QQuickItem *>(QStringLiteral("skipFeedbackChevron"));
    ASSERT_TRUE(chevron);
    EXPECT_DOUBLE_EQ(feedback->windowWidth(), 1280);
    const auto sceneX = [](QQuickItem *item) { return item->mapToScene(QPointF(0, 0)).x(); };
    // The row places this slot and the drift moves the chevron inside it, so the slot's edges show
    // the inset at any drift.
    QQuickItem *slot = chevron->parentItem();

    feedback->setForward(true);
    window.grabWindow(); // lays the row out
    EXPECT_NEAR(sceneX(slot) + slot->width(), 1280 - 60, 0.5) << "the chevron ends 60 in from the right";
    feedback->setDriftT(0.7);
    EXPECT_DOUBLE_EQ(chevron->x(), 36 * 0.22);
    EXPECT_DOUBLE_EQ(chevron->opacity(), 1.0);

    feedback->setForward(false);
    window.grabWindow(); // lays the row out
    EXPECT_NEAR(sceneX(slot), 60, 0.5) << "backward: the chevron first, 60 in from the left";
    EXPECT_DOUBLE_EQ(chevron->x(), -36 * 0.22);
    EXPECT_EQ(chevron->property("icon").toInt(), 0xE5CB);
}
