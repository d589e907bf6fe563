/*
 * Checks how the settings mixin ties preference keys to callbacks and rebuilds of a screen state,
 * and when it lets go of them. A small state class supplies the preference services and counts
 * rebuild requests. The tests mount it, bind it to keys, write through the settings service and
 * compare what arrived; unmount ends the bindings.
 */
#include "app/widgets/controls/settings_effect_mixin.h"

#include "app/services/settings/settings_binding_owner.h"
#include "app/utils/errors.h"
#include "tests/app/services/prefs_fixture.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

class ControlsState : public SettingsEffectMixin<ScreenState>
{
public:
    // Keeps a reference, so the services have to outlive the state.
    explicit ControlsState(PreferenceServices &prefs) : m_prefs(prefs) {}
    int builds = 0;

protected:
    PreferenceServices &preferenceServices() override { return m_prefs; }
    void markNeedsBuild() override { ++builds; }

private:
    PreferenceServices &m_prefs;
};

using SettingsEffectMixinTest = test::PrefsFixture;

TEST_F(SettingsEffectMixinTest, BindingNeedsTheSettingsService)
{
    ControlsState state(prefs());
    state.mount();
    // Caught by hand because the message is compared too; FAIL covers the case where nothing is
    // thrown.
    try {
        state.bindRebuild(SettingsBindingOwner::prefList(SettingsService::seekTimeSmall));
        FAIL() << "bound without a settings service";
    } catch (const StateError &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("SettingsService has not been initialized. Call "
                                 "SettingsService.getInstance() first."));
    }
    EXPECT_THROW(state.bindEffect<bool>(SettingsService::rotationLocked, [](const bool &) {}), StateError);
    state.unmount();
}

TEST_F(SettingsEffectMixinTest, EffectsAndRebuildsFollowTheirKeysUntilDispose)
{
    std::shared_ptr<SettingsService> s = settings();
    // Stored before the binding, so the effect's first call shows that it reads the current value.
    test::runTask(s->write(SettingsService::seekTimeSmall, qint64(15)));
    ControlsState state(prefs());
    state.mount();
    std::vector<qint64> immediate;
    std::vector<bool> onChange;
    state.bindEffect<qint64>(SettingsService::seekTimeSmall, [&](const qint64 &v) { immediate.push_back(v); });
    // The trailing false drops the call at binding time, so this list stays empty until a write.
    state.bindEffect<bool>(
            SettingsService::rotationLocked, [&](const bool &v) { onChange.push_back(v); }, false);
    state.bindRebuild(SettingsBindingOwner::prefList(SettingsService::seekTimeSmall, SettingsService::seekTimeLarge));
    EXPECT_EQ(immediate, std::vector<qint64>{15});
    EXPECT_TRUE(onChange.empty());
    EXPECT_EQ(state.builds, 0);

    test::runTask(s->write(SettingsService::seekTimeSmall, qint64(20)));
    test::runTask(s->write(SettingsService::seekTimeLarge, qint64(40)));
    test::runTask(s->write(SettingsService::rotationLocked, false)); // on by default
    EXPECT_EQ(immediate, (std::vector<qint64>{15, 20}));
    EXPECT_EQ(onChange, std::vector<bool>{false});
    // Two of the three writes touch keys bound to the rebuild; the rotation write does not.
    EXPECT_EQ(state.builds, 2);

    state.unmount();
    // Both writes change the stored value, so silence here means that the bindings are gone.
    test::runTask(s->write(SettingsService::seekTimeSmall, qint64(25)));
    test::runTask(s->write(SettingsService::rotationLocked, true));
    EXPECT_EQ(immediate.size(), 2u);
    EXPECT_EQ(onChange.size(), 1u);
    EXPECT_EQ(state.builds, 2);
}

} // namespace
} // namespace zorvan
