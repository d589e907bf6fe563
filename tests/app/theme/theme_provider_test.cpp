/*
 * Follows a theme mode from the stored settings through ThemeProvider to the FocusTheme that
 * mirrors it. The fixture supplies the preferences, and each asynchronous write or reload is run
 * with runTask before its effect is checked. A provider made before the settings are open reports
 * system until it is reloaded; after that it picks up writes by itself and announces them through
 * its changed signal.
 */
#include "app/theme/focus_theme.h"
#include "app/theme/theme_provider.h"
#include "app/utils/enum_names.h"
#include "tests/app/services/prefs_fixture.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

class ThemeProviderTest : public test::PrefsFixture
{
protected:
    // Stores the mode as a user's choice would be; the expectations that follow a call read the
    // result at once, so the write has to be finished on return.
    void store(ThemeMode mode) { test::runTask(settings()->write(SettingsCatalogue::themeMode, mode)); }
};

TEST_F(ThemeProviderTest, UnsetModeIsOledOnPureBlack)
{
    ThemeProvider provider(prefs());
    EXPECT_EQ(provider.mode(), ThemeMode::system); // the settings are not open yet
    test::runTask(provider.reload());
    EXPECT_EQ(provider.mode(), ThemeMode::oled);
    EXPECT_EQ(provider.materialThemeMode(), MaterialThemeMode::dark);
    EXPECT_EQ(provider.darkTheme().scaffoldBackground.rgba(), 0xFF000000);
    EXPECT_EQ(ThemeProvider::lightTheme().scaffoldBackground.rgba(), 0xFFF7F7F8);
    // With the settings open a new provider takes the mode at once.
    ThemeProvider second(prefs());
    EXPECT_EQ(second.mode(), ThemeMode::oled);
}

TEST_F(ThemeProviderTest, ModesMapToTheToolkitsModeAndVariant)
{
    struct Case
    {
        ThemeMode mode;
        MaterialThemeMode material;
        // The variant expected for effectiveVariant(false) and, in the next member, for
        // effectiveVariant(true); they differ for system alone.
        ThemeMode onLightPlatform;
        ThemeMode onDarkPlatform;
    };
    const Case cases[] = {
            {ThemeMode::system, MaterialThemeMode::system, ThemeMode::light, ThemeMode::dark},
            {ThemeMode::light, MaterialThemeMode::light, ThemeMode::light, ThemeMode::light},
            {ThemeMode::dark, MaterialThemeMode::dark, ThemeMode::dark, ThemeMode::dark},
            {ThemeMode::oled, MaterialThemeMode::dark, ThemeMode::oled, ThemeMode::oled},
    };
    // One provider goes through all the cases, so each reload must also replace the mode left by
    // the case before.
    ThemeProvider provider(prefs());
    for (const Case &c : cases) {
        SCOPED_TRACE(enumName(c.mode).toStdString());
        store(c.mode);
        test::runTask(provider.reload());
        EXPECT_EQ(provider.materialThemeMode(), c.material);
        EXPECT_EQ(provider.effectiveVariant(false), c.onLightPlatform);
        EXPECT_EQ(provider.effectiveVariant(true), c.onDarkPlatform);
    }
}

TEST_F(ThemeProviderTest, NotifiesOnChangesReloadsAndPlatformBrightness)
{
    ThemeProvider provider(prefs());
    test::runTask(provider.reload());
    // Attached after the first reload, so the counts below start from a loaded provider.
    QSignalSpy changed(&provider, &ThemeProvider::changed);

    store(ThemeMode::light);
    EXPECT_EQ(provider.mode(), ThemeMode::light);
    EXPECT_EQ(changed.count(), 1);
    // Storing the mode already in force is no change and must stay silent.
    store(ThemeMode::light);
    EXPECT_EQ(changed.count(), 1);

    // A settings import reloads: notified even without a change.
    test::runTask(provider.reload());
    EXPECT_EQ(changed.count(), 2);

    // The platform's brightness matters only to `system`.
    provider.platformBrightnessChanged();
    EXPECT_EQ(changed.count(), 2);
    // The switch from light to system is the third signal, the brightness change that now matters
    // the fourth.
    store(ThemeMode::system);
    provider.platformBrightnessChanged();
    EXPECT_EQ(changed.count(), 4);

    // Once disposed, the provider reacts neither to a write nor to the platform, so the count
    // stays at 4.
    provider.dispose();
    store(ThemeMode::dark);
    provider.platformBrightnessChanged();
    EXPECT_EQ(changed.count(), 4);
}

TEST_F(ThemeProviderTest, FocusThemeFollowsTheProvider)
{
    ThemeProvider provider(prefs());
    test::runTask(provider.reload());
    // Starts light so that the black background below proves the provider's oled mode was applied
    // on connecting, without waiting for a change; the reduced effects option must survive it.
    FocusTheme theme({.mode = ThemeMode::light, .reducedEffects = true});
    followThemeProvider(provider, theme);
    EXPECT_EQ(theme.background().rgba(), 0xFF000000);
    EXPECT_TRUE(theme.options().reducedEffects);

    store(ThemeMode::light);
    EXPECT_EQ(theme.background().rgba(), 0xFFF7F7F8);
    EXPECT_EQ(theme.destructive().rgba(), 0xFFD70015);
    store(ThemeMode::dark);
    EXPECT_EQ(theme.background().rgba(), 0xFF0E0F12);
    EXPECT_EQ(theme.destructive().rgba(), 0xFFFF453A);
}

} // namespace
} // namespace zorvan
