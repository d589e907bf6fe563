#include "runner/player/media_probe.h"

#include "app/utils/logging/app_logger.h"
#include "runner/player/libmpv.h"
#include "runner/runner_log.h"

#include <QFileInfo>

#include <mpv/client.h>

#include <string>

namespace zorvan::runner {

namespace {

// How long one probe may take: a local file's header and its last second
// read in well under this, even from a slow disk.
constexpr std::chrono::milliseconds kProbeLimit{20'000};
// The seek lands within this of its target when the end is there.
constexpr double kEndTolerance = 0.5;

enum ProbeReply : uint64_t { probeDuration = 1, probeSeek, probePosition };

const char *outcomeName(MediaProbeAnswer::Outcome outcome)
{
    switch (outcome) {
    case MediaProbeAnswer::Outcome::complete:
        return "complete";
    case MediaProbeAnswer::Outcome::incomplete:
        return "incomplete";
    case MediaProbeAnswer::Outcome::notMedia:
        return "notMedia";
    case MediaProbeAnswer::Outcome::unknown:
        break;
    }
    return "unknown";
}

// A libmpv of the probe's own, destroyed with it.
class ProbeHandle
{
public:
    ProbeHandle() : m_handle(LibmpvLibrary::shared().isLoaded() ? mpv_create() : nullptr) {}
    ~ProbeHandle()
    {
        if (m_handle)
            mpv_terminate_destroy(m_handle);
    }
    ProbeHandle(const ProbeHandle &) = delete;
    ProbeHandle &operator=(const ProbeHandle &) = delete;
    mpv_handle *get() const { return m_handle; }

private:
    mpv_handle *m_handle;
};

} // namespace

MediaProbeAnswer probeMediaFile(const std::string &path, std::chrono::milliseconds limit, const std::atomic<bool> &stop)
{
    using Outcome = MediaProbeAnswer::Outcome;
    MediaProbeAnswer answer;
    ProbeHandle probe;
    mpv_handle *h = probe.get();
    if (!h)
        return answer;
    // Nothing but the file: no output, configuration, scripts, other files
    // beside it, network or saved positions.
    const std::pair<const char *, const char *> options[] = {
            {"vo", "null"},
            {"ao", "null"},
            {"audio-display", "no"},
            {"pause", "yes"},
            {"idle", "yes"},
            {"keep-open", "yes"},
            {"config", "no"},
            {"load-scripts", "no"},
            {"ytdl", "no"},
            {"osc", "no"},
            {"terminal", "no"},
            {"input-default-bindings", "no"},
            {"hr-seek", "yes"},
            {"sub-auto", "no"},
            {"audio-file-auto", "no"},
            {"cover-art-auto", "no"},
            {"resume-playback", "no"},
            {"save-position-on-quit", "no"},
            {"cache", "no"},
            {"audio-fallback-to-null", "yes"},
    };
    for (const auto &[name, value] : options)
        mpv_set_option_string(h, name, value); // an option this libmpv does not know is left out
    if (mpv_initialize(h) < 0)
        return answer;
    const char *load[] = {"loadfile", path.c_str(), nullptr};
    if (mpv_command(h, load) < 0) {
        answer.outcome = Outcome::notMedia;
        return answer;
    }
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool loaded = false;
    // The seek to the end was taken: at the next restart of playback (an
    // earlier one is the load's own) the demuxer holds what it read there.
    // The position alone does not tell: libmpv may report the seek's target
    // as reached when the file ends before it.
    bool seekTaken = false;
    bool seekStarted = false;
    bool asked = false; // for the position after the seek
    while (!stop.load() && std::chrono::steady_clock::now() < deadline) {
        const mpv_event *event = mpv_wait_event(h, 0.2);
        switch (event->event_id) {
        case MPV_EVENT_FILE_LOADED:
            loaded = true;
            mpv_get_property_async(h, probeDuration, "duration", MPV_FORMAT_DOUBLE);
            break;
        case MPV_EVENT_END_FILE:
            // Before loading: no container the player reads. After: its end is not there.
            answer.outcome = loaded ? Outcome::incomplete : Outcome::notMedia;
            return answer;
        case MPV_EVENT_GET_PROPERTY_REPLY: {
            const auto *property = static_cast<const mpv_event_property *>(event->data);
            const bool number = event->error >= 0 && property->format == MPV_FORMAT_DOUBLE && property->data;
            const double value = number ? *static_cast<const double *>(property->data) : 0;
            if (event->reply_userdata == probeDuration) {
                if (!number || !(value > 0)) {
                    answer.outcome = Outcome::notMedia; // no length: not a film or a track
                    return answer;
                }
                answer.duration = value;
                // Not the C library's number form: it follows the locale.
                const QByteArray target = QByteArray::number(std::max(0.0, value - 1.0), 'f', 3);
                const char *seek[] = {"seek", target.constData(), "absolute+exact", nullptr};
                mpv_command_async(h, probeSeek, seek);
            } else if (event->reply_userdata == probePosition) {
                answer.reached = number ? value : 0;
                const double target = std::max(0.0, answer.duration - 1.0);
                answer.outcome = number && value >= target - kEndTolerance ? Outcome::complete : Outcome::incomplete;
                return answer;
            }
            break;
        }
        case MPV_EVENT_COMMAND_REPLY:
            if (event->reply_userdata != probeSeek)
                break;
            if (event->error < 0) {
                answer.outcome = Outcome::incomplete;
                return answer;
            }
            seekTaken = true;
            break;
        case MPV_EVENT_SEEK:
            seekStarted = seekStarted || seekTaken;
            break;
        case MPV_EVENT_PLAYBACK_RESTART:
            if (seekStarted && !asked) {
                asked = true;
                mpv_get_property_async(h, probePosition, "demuxer-cache-time", MPV_FORMAT_DOUBLE);
            }
            break;
        case MPV_EVENT_SHUTDOWN:
            return answer;
        default:
            break;
        }
    }
    return answer;
}

MediaProbePlugin::MediaProbePlugin(engine::PluginRegistrar &registrar)
    : m_channel(kMediaProbeChannel, registrar.messenger())
{
    m_channel.setMethodCallHandler(
            [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
                handleMethodCall(call, std::move(result));
            });
    m_thread = std::thread([this] { run(); });
}

MediaProbePlugin::~MediaProbePlugin()
{
    m_channel.setMethodCallHandler({});
    {
        std::lock_guard lock(m_lock);
        m_stop.store(true);
    }
    m_wake.notify_all();
    m_thread.join();
    for (Job &job : m_jobs)
        job.result->success(engine::ValueMap{{QStringLiteral("outcome"), engine::Value("unknown")}});
}

void MediaProbePlugin::handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    if (call.method != u"probe")
        return result->notImplemented();
    const engine::Value *path = call.arguments.isMap() ? call.arguments.toMap().find(QStringLiteral("path")) : nullptr;
    if (!path || !path->isString())
        return result->error(QStringLiteral("INVALID_ARGS"), QStringLiteral("Missing 'path'"));
    // Only a regular file: a pipe or a device would never end.
    const QFileInfo file(path->asString());
    if (!file.isAbsolute() || !file.isFile())
        return result->error(QStringLiteral("INVALID_ARGS"), QStringLiteral("Not a file"));
    {
        std::lock_guard lock(m_lock);
        m_jobs.push_back(Job{path->toUtf8(), std::shared_ptr<engine::MethodResult>(std::move(result))});
    }
    m_wake.notify_one();
}

void MediaProbePlugin::run()
{
    while (true) {
        Job job;
        {
            std::unique_lock lock(m_lock);
            m_wake.wait(lock, [this] { return m_stop.load() || !m_jobs.empty(); });
            if (m_stop.load())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        const MediaProbeAnswer answer = probeMediaFile(job.path, kProbeLimit, m_stop);
        appLogger(lcRunnerMpv())
                .info(QStringLiteral("Media probe: %1 (length %2 s, reached %3 s)")
                              .arg(QLatin1String(outcomeName(answer.outcome)))
                              .arg(answer.duration)
                              .arg(answer.reached));
        job.result->success(engine::ValueMap{{QStringLiteral("outcome"), engine::Value(outcomeName(answer.outcome))},
                                             {QStringLiteral("duration"), engine::Value(answer.duration)},
                                             {QStringLiteral("reached"), engine::Value(answer.reached)}});
    }
}

void MediaProbePluginRegisterWithRegistrar(engine::PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<MediaProbePlugin>(registrar));
}

} // namespace zorvan::runner
