#pragma once

#include "app/mpv/mpv_command_rules.h"
#include "app/utils/app_paths.h"
#include "engine/channel_value.h"
#include "runner/player/audio_recovery.h"
#include "runner/player/mpv_tables.h"
#include "runner/player/video_surface.h"

#include <mpv/client.h>

#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace zorvan::runner {

// Options applied after the system's own, before libmpv starts (tests use
// "vo"="null" and "ao"="null").
using MpvOptionOverrides = std::vector<std::pair<std::string, std::string>>;

// One libmpv player as the runner hosts it: the handle, the video surface of
// the video player, the thread that reads libmpv's events, the requests still
// waiting for libmpv, the application's observations and the audio-output
// recovery. Built, made live by create(), shut down once; never live again.
class MpvInstance
{
public:
    using EventCallback = std::function<void(const engine::Value &payload)>;

    // `folders`: those whose files the player may read by path; the
    // platform's application folders when not given.
    MpvInstance(bool audioOnly, VideoSurfaceFactory surfaces = {}, MpvOptionOverrides overrides = {},
                PlayerFolders folders = {});
    ~MpvInstance();
    MpvInstance(const MpvInstance &) = delete;
    MpvInstance &operator=(const MpvInstance &) = delete;

    // Creates, configures and starts libmpv; true when live (also at once when
    // already live).
    bool create();
    // Stops the event thread, completes waiting requests (-3; reads -1 and an
    // empty text), releases the surface and leaves libmpv's teardown to a
    // thread of its own. Safe to run twice.
    void shutdown();
    bool isLive() const { return m_handle != nullptr; }

    // Property writes and commands pass the player's command rules
    // (mpv_command_rules.h) first; a refused one completes at once with
    // kRefusedError. "hdr-enabled" becomes the colour-space hint; "vo",
    // "gpu-context" and "gpu-api" complete at once without effect, since the
    // picture always goes through this host's own output.
    void setProperty(const std::string &name, const std::string &value, StatusCompletion completion);
    void setHdrHint(bool on, StatusCompletion completion);
    void runCommand(std::vector<std::string> words, StatusCompletion completion);
    void getProperty(const std::string &name, ReadCompletion completion);
    void startObservation(const std::string &name, const QString &formatText, qint32 appId);
    void requestLogLevel(const std::string &level);
    void setEventCallback(EventCallback callback);

    void showVideoWindow(bool visible);
    void placeVideoWindow(int left, int top, int right, int bottom, double pixelRatio);

    void notifySuspend();
    void notifyResume();

    bool audioOnly() const { return m_audioOnly; }
    bool hdrHintEnabled() const { return m_hdrHintEnabled; }
    mpv_handle *handle() const { return m_handle; }
    AudioRecoveryState &recovery() { return m_recovery; }

    // Waits until the background teardowns of shut-down players have finished
    // (process exit and tests); false on time-out.
    static bool waitForTeardowns(std::chrono::milliseconds timeout);

private:
    void runEventLoop();
    void handleEvent(const mpv_event &event);
    void sendPlayerEvent(const char *name, const engine::ValueMap &data);
    void sendPropertyChange(const mpv_event_property &property);
    void deliver(const engine::Value &payload);
    void issueAoReload(const char *reason, int attempt, qint64 reloadId);
    void sendRecoveryLog(const std::string &text);
    void setOption(const char *name, const std::string &value);
    bool needsSurface() const;
    // Releases the surface, then destroys libmpv on a thread of its own.
    static void tearDown(mpv_handle *handle, std::unique_ptr<VideoSurface> surface);
    static qint64 nowNs();

    const bool m_audioOnly;
    VideoSurfaceFactory m_surfaces;
    MpvOptionOverrides m_overrides;
    PlayerFolders m_folders;
    mpv_handle *m_handle = nullptr;
    std::unique_ptr<VideoSurface> m_surface;
    std::thread m_eventThread;
    std::atomic<bool> m_running{false};
    EventCallback m_eventCallback;
    std::mutex m_callbackLock;
    AudioRecoveryState m_recovery;
    PendingRequestTable m_requests;
    ObservedPropertyTable m_observations;
    bool m_hdrHintEnabled = true;
};

// Writes a libmpv log or recovery line to the application log (debug level,
// category lcRunnerMpvMirror, off by default: the player forwards the same
// line) as "MPV [level] prefix: text": redacted whole first, then cut to at
// most 511 bytes of UTF-8 at a character boundary.
void mirrorMpvLog(const char *level, const char *prefix, const char *text);

} // namespace zorvan::runner
