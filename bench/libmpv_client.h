#pragma once

// A minimal direct libmpv client of its own, the yardstick of the player
// benchmarks. Its mpv_* calls reach libmpv through the runner's forwarders.

#include "runner/player/libmpv.h"

#include <mpv/client.h>

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <chrono>
#include <utility>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// The options both players get: the runner's own, with the outputs off.
inline const std::vector<std::pair<const char *, const char *>> kOptions = {
        {"keep-open", "yes"},
        {"idle", "yes"},
        {"input-default-bindings", "no"},
        {"input-vo-keyboard", "no"},
        {"input-media-keys", "no"},
        {"osc", "no"},
        {"ytdl", "no"},
        {"target-colorspace-hint", "yes"},
        {"tone-mapping", "auto"},
        {"hdr-compute-peak", "auto"},
        {"audio-fallback-to-null", "yes"},
        {"vo", "null"},
        {"ao", "null"},
        {"pause", "yes"},
};

// ---- direct libmpv client -------------------------------------------------------

inline void waitFor(mpv_handle *h, mpv_event_id id)
{
    for (;;) {
        const mpv_event *e = mpv_wait_event(h, 10);
        if (e->event_id == id)
            return;
    }
}

// A minimal libmpv client of its own, on the same options. Its mpv_* calls
// reach libmpv through the runner's forwarders too: one pointer load each.
struct Direct
{
    mpv_handle *h = mpv_create();
    Direct()
    {
        for (const auto &[k, v] : kOptions)
            mpv_set_option_string(h, k, v);
        mpv_initialize(h);
    }
    ~Direct() { mpv_terminate_destroy(h); }
    // One read of a property's text form through libmpv's asynchronous call,
    // as the runner reads: the request, then the wait for its reply event.
    QByteArray asyncRead(const char *name)
    {
        constexpr uint64_t kReply = 77;
        mpv_get_property_async(h, kReply, name, MPV_FORMAT_STRING);
        for (;;) {
            const mpv_event *e = mpv_wait_event(h, 10);
            if (e->event_id != MPV_EVENT_GET_PROPERTY_REPLY || e->reply_userdata != kReply)
                continue;
            const auto *property = static_cast<const mpv_event_property *>(e->data);
            if (e->error < 0 || property->format != MPV_FORMAT_STRING)
                return {};
            return QByteArray(*static_cast<char **>(property->data));
        }
    }
    double loadMs(const QByteArray &file)
    {
        const auto t0 = Clock::now();
        const char *cmd[] = {"loadfile", file.constData(), "replace", nullptr};
        mpv_command_async(h, 1, cmd);
        waitFor(h, MPV_EVENT_PLAYBACK_RESTART);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        const char *stop[] = {"stop", nullptr};
        mpv_command(h, stop);
        waitFor(h, MPV_EVENT_END_FILE);
        return ms;
    }
};

// Writes the generated test media (scripts/make-test-media.sh) into `folder`.
inline bool makeTestMedia(const QString &folder)
{
    return QProcess::execute(QStringLiteral("bash"),
                             {QStringLiteral(ZORVAN_SOURCE_DIR "/scripts/make-test-media.sh"), folder})
            == 0;
}

} // namespace bench
