#pragma once

#include "app/navigation/video_player_route.h"
#include "app/screens/video_player/video_player_screen_state.h"

namespace zorvan {

// What every player page of a window is made over: the application, the
// player channels' messenger, the window's frames, key guards and lifecycle,
// the program's wake lock and route guard, and the profile session's parts
// (each may be null).
struct VideoPlayerPageParts
{
    AppContext *app = nullptr;
    engine::BinaryMessenger messenger;
    // The run's one way to the system's transport controls; none: the player shows nothing there.
    std::optional<keelson::Keelson> transportControls;
    FrameScheduler *frames = nullptr;
    KeyPressGuards *keyGuards = nullptr;
    AppLifecycleObserver *lifecycle = nullptr;
    VideoPlayerActiveRouteGuard *routeGuard = nullptr;
    std::shared_ptr<WakelockController> wakelock;
    PlaybackStateProvider *playbackState = nullptr;
    WatchTogetherProvider *watchTogether = nullptr;
    CompanionRemoteProvider *companionRemote = nullptr;
    // The process's receiver of companion-remote commands (the player fills
    // its playback handlers while it is open).
    CompanionRemoteReceiver *companionRemoteReceiver = nullptr;
};

// The page factory the launch entry pushes player routes with: a
// VideoPlayerScreen.qml page over a new VideoPlayerScreenState, which lives
// as long as its page.
VideoPlayerPageFactory videoPlayerPageFactory(VideoPlayerPageParts parts);

} // namespace zorvan
