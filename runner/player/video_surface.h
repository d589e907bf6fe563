#pragma once

#include <mpv/client.h>

#include <functional>
#include <future>
#include <memory>

namespace zorvan::runner {

// Where the video player's picture goes: a place in the main window, below the
// application's own content, that libmpv draws into through its render API.
// Made for one player; used on the platform thread.
class VideoSurface
{
public:
    virtual ~VideoSurface() = default;

    // Connects libmpv's renderer to the surface (after mpv_initialize, before
    // anything is played). False when the surface cannot draw at all.
    virtual bool attach(mpv_handle *handle) = 0;
    // Shows or hides the picture (hidden at first).
    virtual void show(bool visible) = 0;
    // Places the picture: physical pixels relative to the view's client area.
    virtual void place(int left, int top, int right, int bottom) = 0;
    // Disconnects libmpv's renderer; the future is ready once nothing of the
    // renderer is left, after which the libmpv handle may be destroyed.
    virtual std::shared_future<void> detach() = 0;
};

using VideoSurfaceFactory = std::function<std::unique_ptr<VideoSurface>()>;

} // namespace zorvan::runner
