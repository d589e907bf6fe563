#pragma once

#include "app/services/profiles/active_profile_provider.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace zorvan {

ZORVAN_ENUM(BackgroundWorkVerdict, ok, blocked)
ZORVAN_ENUM(BackgroundWorkReason, oemUnknown)

// "oem_unknown"
QString backgroundWorkReasonCode(BackgroundWorkReason reason);

// Whether downloads may go on while the application is in the background,
// and why not. Equal when verdicts and reasons are equal.
struct BackgroundWorkStatus
{
    BackgroundWorkVerdict verdict = BackgroundWorkVerdict::ok;
    std::vector<BackgroundWorkReason> reasons;
    // Device descriptions and a flag of handheld platforms: always absent or false here.
    std::optional<QString> manufacturer;
    std::optional<QString> model;
    bool settingsAvailable = false;

    bool operator==(const BackgroundWorkStatus &other) const
    {
        return verdict == other.verdict && reasons == other.reasons;
    }
    // The same status when `reason` is listed; else blocked with it added.
    BackgroundWorkStatus withReason(BackgroundWorkReason reason) const;
    // "BackgroundWorkVerdict.ok" ...
    QString verdictText() const;
};

std::size_t qHash(const BackgroundWorkStatus &status, std::size_t seed = 0);

// What the downloads provider reports of its downloads at one moment.
struct DownloadActivitySnapshot
{
    int downloading = 0;
    int completed = 0;
    qint64 bytes = 0;
    int failed = 0;
    std::optional<bool> online;
    int sourceGeneration = 0;
    qint64 progress = 0;
};

// A backgrounded period: from the pause with active downloads to the resume.
struct BackgroundCapture
{
    qint64 elapsedMs = 0;
    DownloadActivitySnapshot paused;
    DownloadActivitySnapshot resumed;
};

// Counts backgrounded periods of a minute or more in which active downloads
// made no progress although the network allowed them.
class DownloadStallDetector
{
public:
    static constexpr qint64 kMinBackgroundMs = 60'000;
    static constexpr qint64 kMinByteProgress = 65'536;
    static constexpr int kStallsToBlock = 2;

    // Arms with the snapshot when a download is running; else disarms.
    void onPaused(const DownloadActivitySnapshot &snapshot, qint64 timeMs);
    // Takes and disarms what was armed; none when nothing was.
    std::optional<BackgroundCapture> captureResumed(const DownloadActivitySnapshot &snapshot, qint64 timeMs);
    // Scores a period; true exactly when this stall made the streak reach the threshold.
    bool evaluate(const BackgroundCapture &capture, bool networkAllows);
    int stallStreak() const { return m_streak; }
    bool isArmed() const { return m_armed.has_value(); }

private:
    std::optional<std::pair<DownloadActivitySnapshot, qint64>> m_armed;
    int m_streak = 0;
};

// Judges whether the platform lets downloads run in the background and
// publishes the verdict for the settings, the download banner and the
// confirmation before a download. This platform never registers it for
// lifecycle notifications, so its status stays "ok" for the whole run. One per
// run, held by the application shell; UI thread only.
class BackgroundWorkDiagnosticsService : public QObject
{
    Q_OBJECT
public:
    using ActivitySource = std::function<DownloadActivitySnapshot()>;
    // Answers whether the network lets downloads run now.
    using NetworkCheck = std::function<QCoro::Task<bool>()>;

    explicit BackgroundWorkDiagnosticsService(NetworkCheck networkCheck = {}, QObject *parent = nullptr);
    ~BackgroundWorkDiagnosticsService() override;

    const BackgroundWorkStatus &status() const { return m_status; }
    // Remembers the source and refreshes; an id tells bindings apart.
    void bindActivitySource(int sourceId, ActivitySource source);
    // Forgets the source only when `sourceId` is the bound one.
    void unbindActivitySource(int sourceId);
    bool hasActivitySource() const { return bool(m_source); }
    // The current status (nothing is recomputed on this platform).
    QCoro::Task<BackgroundWorkStatus> refresh();
    // A new lifecycle state (never called on this platform).
    void onLifecycleState(AppLifecycleState state);
    // The resume check; `capture` none when nothing was armed.
    QCoro::Task<void> onResumed(std::optional<BackgroundCapture> capture);
    DownloadStallDetector &detector() { return m_detector; }

Q_SIGNALS:
    void statusChanged();

private:
    void applyCurrentStatus();

    NetworkCheck m_networkCheck;
    DownloadStallDetector m_detector;
    std::optional<int> m_sourceId;
    ActivitySource m_source;
    BackgroundWorkStatus m_status;
    LifeGuard m_life;
};

} // namespace zorvan
