/*
 * Shows that the controls' state snapshot takes sync offsets from the value in effect for the
 * mounted item, not straight from the global setting. One offset is stored for a single title,
 * then the controls are mounted for that title and for another one.
 */
#include "app/services/settings/scoped_player_prefs.h"
#include "app/video_controls/track_controls_state.h"
#include "tests/app/video_controls/video_controls_fixture.h"

namespace zorvan {
namespace {

using TrackControlsOffsetsTest = test::VideoControlsFixture;
using test::runTask;
using test::testEpisode;

TEST_F(TrackControlsOffsetsTest, TheSnapshotCarriesTheOffsetsInEffectNotTheGlobalOnes)
{
    // Remembered per title: 150 ms for this show, the global setting stays 0.
    runTask(settings().write(SettingsService::syncOffsetScope, PlayerSettingScope::title));
    runTask(ScopedPlayerPrefs::write(settings(), ScopedPlayerPrefs::audioSyncOffset, item, qint64(150)));
    // Guards the premise: the scoped write has left the global value alone.
    ASSERT_EQ(settings().read(SettingsService::audioSyncOffset), 0);
    mount();
    EXPECT_EQ(controls->tracks()->buildTrackControlsState().audioSyncOffset, 150);
    EXPECT_EQ(controls->tracks()->buildTrackControlsState().subtitleSyncOffset, 0);

    // Another title reads the global value.
    unmountControls();
    // A different grandparentId puts this episode in another show, so the 150 ms stored before no
    // longer applies.
    item = testEpisode(QStringLiteral("77")).copyWith({.grandparentId = QStringLiteral("other-show")});
    mount();
    EXPECT_EQ(controls->tracks()->buildTrackControlsState().audioSyncOffset, 0);
}

} // namespace
} // namespace zorvan
