#pragma once

#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace zorvan::runner {

inline const QString kMediaProbeChannel = QStringLiteral("zorvan/media_probe");

// What the player reads of one local file: whether its container opens as
// media, its length, and whether its end can be reached (a seek to the last
// second lands there, so the index and the data up to the end are present).
struct MediaProbeAnswer
{
    enum class Outcome {
        complete, // opens, has a length, and its last second plays
        incomplete, // opens with a length, but its end is not there
        notMedia, // no container the player reads, or no length
        unknown, // the probe could not run (no libmpv) or took too long
    };
    Outcome outcome = Outcome::unknown;
    double duration = 0; // seconds; 0 when not known
    double reached = 0; // how far the demuxer read after the seek to the end
};

// Probes `path` with a libmpv of its own (no video or audio output, no
// configuration, scripts or other files): loads it paused, reads its length
// and seeks exactly to one second before its end. Any thread; blocks until
// the answer, `limit`, or `stop` turning true.
MediaProbeAnswer probeMediaFile(const std::string &path, std::chrono::milliseconds limit,
                                const std::atomic<bool> &stop);

// Serves "zorvan/media_probe": "probe" {"path": absolute path of a regular
// file} answers {"outcome": "complete" | "incomplete" | "notMedia" |
// "unknown", "duration", "reached"}. Probes run one at a time on a thread of
// the plug-in's own, in the order they were asked, which answers them. Ending
// the plug-in stops the probe under way and answers the waiting ones "unknown".
class MediaProbePlugin final : public engine::Plugin
{
public:
    explicit MediaProbePlugin(engine::PluginRegistrar &registrar);
    ~MediaProbePlugin() override;

private:
    struct Job
    {
        std::string path;
        std::shared_ptr<engine::MethodResult> result;
    };

    void handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result);
    void run();

    engine::MethodChannel m_channel;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

void MediaProbePluginRegisterWithRegistrar(engine::PluginRegistrar &registrar);

} // namespace zorvan::runner
