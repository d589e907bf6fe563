#pragma once

// Watches one open of the video player that fetches subtitle files from a
// server, and tells how the load ended: a hanging subtitle server can hold
// libmpv's load up after the media itself was found.

#include "app/mpv/player_native.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

enum class MpvSidecarOpenOutcome { loaded, stalled, aborted, inconclusive };

APP_EXPORT QString mpvSidecarOpenOutcomeName(MpvSidecarOpenOutcome outcome);

class APP_EXPORT MpvSidecarOpenGuard
{
public:
    // The discovery budget, and the fresh limit after the primary track.
    static constexpr qint64 kBudgetMs = 10'000;

    // A guard when some sidecar is fetched over http(s); none for local files.
    static std::unique_ptr<MpvSidecarOpenGuard> armIfNeeded(PlayerNative &player,
                                                            const std::optional<QList<SubtitleTrack>> &sidecars);

    explicit MpvSidecarOpenGuard(PlayerNative &player);
    ~MpvSidecarOpenGuard();
    MpvSidecarOpenGuard(const MpvSidecarOpenGuard &) = delete;
    MpvSidecarOpenGuard &operator=(const MpvSidecarOpenGuard &) = delete;

    // The outcome of the open; the guard is disposed before it completes.
    QCoro::Task<MpvSidecarOpenOutcome> wait();
    void dispose();

private:
    enum class Signal { primaryReady, fileLoaded, fileLoadFailed, aborted, timedOut };
    QCoro::Task<Signal> first(std::vector<Signal> signals, qint64 limitMs);

    std::array<Promise<void>, 4> m_signals;
    std::vector<NotifierSubscription> m_subscriptions;
    bool m_startSeen = false;
};

} // namespace zorvan
