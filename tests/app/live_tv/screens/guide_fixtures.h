#pragma once

#include "app/live_tv/screens/tabs/guide_tab_state.h"
#include "app/utils/clock.h"
#include "tests/support/fake_media_server_client.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

namespace zorvan::test {

// The keys of the channels, in order.
inline QStringList channelKeys(const QList<LiveTvChannel> &channels)
{
    QStringList keys;
    for (const LiveTvChannel &c : channels)
        keys << c.key;
    return keys;
}

// Fixes the process's local time zone for one test and restores it after.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const char *zone) : m_had(qEnvironmentVariableIsSet("TZ")), m_old(qgetenv("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    bool m_had;
    QByteArray m_old;
};

// Local wall time of the test zone, in epoch milliseconds.
inline qint64 localMs(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute)).toMSecsSinceEpoch();
}

// A live TV side whose guide and DVR jobs the test sets; counts the guide
// requests. The DVR's other operations are not used by the guide.
class GuideFakeLiveTv : public FakeLiveTvSupport, public LiveTvDvrSupport
{
public:
    QList<LiveTvProgram> schedule;
    int scheduleCalls = 0;
    QDateTime lastStart;
    QDateTime lastEnd;
    qint64 delayMs = 0; // on the test clock
    QList<MediaGrabOperation> grabs;
    QList<MediaSubscription> rules;
    qint64 dvrDelayMs = 0; // on the test clock

    QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime start, QDateTime end) override
    {
        if (delayMs)
            co_await sleepFor(delayMs);
        ++scheduleCalls;
        lastStart = start;
        lastEnd = end;
        co_return decltype(schedule)(schedule);
    }

    QCoro::Task<QList<LiveTvDvr>> fetchDvrs() override { co_return {}; }
    QCoro::Task<QList<MediaGrabOperation>> fetchScheduledRecordings() override
    {
        if (dvrDelayMs)
            co_await sleepFor(dvrDelayMs);
        co_return decltype(grabs)(grabs);
    }
    QCoro::Task<QList<MediaSubscription>> fetchRecordingRules(bool) override { co_return decltype(rules)(rules); }
    QCoro::Task<QList<SubscriptionTemplate>> getSubscriptionTemplate(QString) override { co_return {}; }
    QCoro::Task<QList<MediaSubscription>> fetchSubscriptionMapping(QString, QStringList) override { co_return {}; }
    QCoro::Task<std::optional<MediaSubscription>> createRecordingRule(MediaSubscriptionCreateRequest) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<MediaSubscription>> updateRecordingRule(QString, QList<std::pair<QString, Json>>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> deleteRecordingRule(QString) override { co_return; }
    QCoro::Task<void> processRecordingRules() override { co_return; }
    QCoro::Task<void> cancelGrab(QString) override { co_return; }
    QCoro::Task<void> reloadGuide(QString) override { co_return; }
};

// A client whose live TV side is the guide's fake, with a DVR.
class GuideFakeClient : public FakeMediaServerClientT<MediaServerClient>
{
public:
    explicit GuideFakeClient(const QString &id) : FakeMediaServerClientT(id) { caps.supportsLiveTvDvr = true; }
    GuideFakeLiveTv guide;
    LiveTvSupport &liveTv() override { return guide; }
};

inline LiveTvChannel guideChannel(const QString &key, const QString &serverId = QStringLiteral("s1"))
{
    LiveTvChannel channel;
    channel.key = key;
    channel.identifier = key;
    channel.title = QStringLiteral("Channel ") + key;
    channel.serverId = serverId;
    channel.serverName = serverId;
    return channel;
}

inline LiveTvProgram guideProgram(const QString &channel, const QString &ratingKey, qint64 beginsAt,
                                  std::optional<qint64> endsAt, const QString &serverId = QStringLiteral("s1"))
{
    LiveTvProgram program;
    program.ratingKey = ratingKey;
    program.title = ratingKey;
    program.channelIdentifier = channel;
    program.beginsAt = beginsAt;
    program.endsAt = endsAt;
    program.serverId = serverId;
    return program;
}

} // namespace zorvan::test
