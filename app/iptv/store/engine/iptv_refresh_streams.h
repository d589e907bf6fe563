#pragma once

#include "app/iptv/store/engine/iptv_engine_events.h"
#include "app/utils/async/life_guard.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// One refresh of a playlist as its caller sees it: the running states of
// whatever refresh of the playlist is under way (also one another caller
// started), then the final state exactly once, then `finished`. The request
// goes out when the stream is made; every state follows in a later turn of
// the event loop. Letting the stream go stops the states, not the refresh.
// UI thread only.
class IptvRefreshStream : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool finished READ isFinished NOTIFY finishedChanged)

public:
    // Sends the refresh request and gives its final state.
    using Call = std::function<QCoro::Task<RefreshProgress>()>;

    IptvRefreshStream(IptvEngineEvents *events, QString playlistId, Call call, QObject *parent = nullptr);

    const QString &playlistId() const { return m_playlistId; }
    // The last state emitted; none before the first.
    const std::optional<RefreshProgress> &last() const { return m_last; }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void progressed(const RefreshProgress &progress);
    // After the final state.
    void finished();
    // After finished(), for the property.
    void finishedChanged();

private:
    QCoro::Task<void> run(Call call);

    QString m_playlistId;
    std::optional<RefreshProgress> m_last;
    bool m_finished = false;
    QMetaObject::Connection m_states;
    LifeGuard m_life;
};

// Whether and how a refresh of a playlist is running: the playlist's current
// refresh state at once (none when there is none, or it is final), then every
// change of it; a final state reads as none. `finished` when the engine
// stops. UI thread only.
class IptvRefreshProgressStream : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool running READ isRunning NOTIFY progressChanged)
    Q_PROPERTY(bool finished READ isFinished NOTIFY finished)

public:
    IptvRefreshProgressStream(IptvEngineEvents *events, QString playlistId, QObject *parent = nullptr);

    const QString &playlistId() const { return m_playlistId; }
    // None while no refresh of the playlist runs.
    const std::optional<RefreshProgress> &progress() const { return m_progress; }
    bool isRunning() const { return m_progress.has_value(); }
    bool isFinished() const { return m_finished; }

Q_SIGNALS:
    void progressChanged();
    void finished();

private:
    void take(std::optional<RefreshProgress> progress);

    QString m_playlistId;
    std::optional<RefreshProgress> m_progress;
    bool m_finished = false;
};

} // namespace zorvan
