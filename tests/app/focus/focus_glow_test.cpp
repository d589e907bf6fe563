/*
 * Checks the life of the focus glow: it fades in for a focused wrapper that asks for it, lies
 * outside the scroll view's clip, and is gone once its fade-out ends. The scene has one glowing
 * and one plain wrapper, and moving focus between them starts each fade. Tests call start() first,
 * then focus(), then run frames before they look at entry().
 */
#include "app/focus/input_mode.h"

#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

namespace zorvan {
namespace {

// Two wrappers in a clipping scroll view, the first asking for a glow.
constexpr auto glowQml = R"(
import QtQuick
import Zorvan

Item {
    Flickable {
        x: 100; y: 100; width: 400; height: 200
        clip: true
        contentWidth: 800
        FocusableWrapper {
            objectName: "glowing"
            x: 20; y: 30; width: 100; height: 60
            useFocusGlow: true
            borderRadius: 8
        }
        FocusableWrapper { objectName: "plain"; x: 200; y: 30; width: 100; height: 60 }
    }
}
)";

class FocusGlowScene : public test::UiScene
{
protected:
    void start(bool reducedEffects, bool focusGlow)
    {
        // The options are set before the scene loads, so the wrappers are created under them.
        theme.setOptions({.mode = ThemeMode::oled, .reducedEffects = reducedEffects, .focusGlow = focusGlow});
        loadHome(glowQml);
        manager->inputMode().setMode(InputMode::keyboard);
    }
    bool focus(const char *name) { return qobject_cast<FocusableWrapperState *>(item(name))->requestFocus(); }
    // The glow's entry in the window's top layer, while it exists.
    QQuickItem *entry() const
    {
        // The glow is recognised by its stacking order alone, a z of 1000 or more among the
        // content item's direct children. The result is null when there is none, so conditions
        // test entry() before they read its opacity.
        for (QQuickItem *child : window.contentItem()->childItems())
            if (child->z() >= 1000)
                return child;
        return nullptr;
    }
    // Lets frames and animations run until `done`.
    bool until(const std::function<bool()> &done)
    {
        return test::spinUntil([&] {
            window.update();
            frame();
            return done();
        });
    }
};

TEST_F(FocusGlowScene, TheGlowFadesInAboveTheClipFollowsTheElementAndGoesAfterItsFadeOut)
{
    start(false, true);
    EXPECT_FALSE(entry());
    ASSERT_TRUE(focus("glowing"));
    ASSERT_TRUE(until([&] { return entry() && entry()->opacity() == 1.0; }));
    // In the window's top layer, outside the scroll view's clip, 69.5 around
    // the element on every side.
    QQuickItem *glow = entry();
    const QPointF element = item("glowing")->mapToScene(QPointF(0, 0));
    // With the scene at the window's origin the element is at (120, 130), so the glow starts at
    // (50.5, 60.5) and measures 239 by 199. That reaches past the scroll view's left edge at 100,
    // where the clip would cut it.
    EXPECT_DOUBLE_EQ(glow->x(), element.x() - 69.5);
    EXPECT_DOUBLE_EQ(glow->y(), element.y() - 69.5);
    EXPECT_DOUBLE_EQ(glow->width(), 100 + 139);
    EXPECT_DOUBLE_EQ(glow->height(), 60 + 139);
    EXPECT_FALSE(glow->isEnabled()) << "pointer input passes through";

    ASSERT_TRUE(focus("plain"));
    EXPECT_TRUE(entry()) << "the entry stays while it fades out";
    ASSERT_TRUE(until([&] { return entry() == nullptr; }));

    // Focus back before a fade-out ends: the entry stays and fades back in.
    ASSERT_TRUE(focus("glowing"));
    ASSERT_TRUE(until([&] { return entry() && entry()->opacity() == 1.0; }));
    ASSERT_TRUE(focus("plain"));
    ASSERT_TRUE(focus("glowing"));
    ASSERT_TRUE(until([&] { return entry() && entry()->opacity() == 1.0; }));
}

TEST_F(FocusGlowScene, NoGlowInPointerModeWithReducedEffectsOrWithTheGlowSwitchedOff)
{
    start(false, true);
    // A glow that never comes gives until() nothing to wait for, so five rounds of frames and
    // events give it time to appear before the check.
    const auto settled = [&] {
        for (int i = 0; i < 5; ++i) {
            window.update();
            frame();
            test::drainEvents(5);
        }
    };
    manager->inputMode().setMode(InputMode::pointer);
    ASSERT_TRUE(focus("glowing"));
    settled();
    EXPECT_FALSE(entry()) << "pointer mode";

    // Each entry has one reason for no glow: the first reduces effects with the glow on, the
    // second leaves effects alone and turns the glow off.
    const FocusTheme::Options off[] = {{.mode = ThemeMode::oled, .reducedEffects = true, .focusGlow = true},
                                       {.mode = ThemeMode::oled, .reducedEffects = false, .focusGlow = false}};
    manager->inputMode().setMode(InputMode::keyboard);
    for (const FocusTheme::Options &options : off) {
        SCOPED_TRACE(options.reducedEffects ? "reduced effects" : "focus_glow off");
        theme.setOptions(options);
        // Focus leaves first, so "glowing" gains it anew under each set of options.
        ASSERT_TRUE(focus("plain"));
        ASSERT_TRUE(focus("glowing"));
        settled();
        EXPECT_FALSE(entry());
    }
}

} // namespace
} // namespace zorvan
