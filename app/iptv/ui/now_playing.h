#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>

#include <optional>

namespace zorvan {

class IptvService;

// Which guide programme is on air now on each of a set of channels, read
// again every minute. Owned by the screen that shows the channels. UI thread
// only.
class NowPlaying : public QObject
{
    Q_OBJECT

public:
    explicit NowPlaying(QObject *parent = nullptr);
    ~NowPlaying() override;

    // Loads do nothing while there is no engine.
    void setService(IptvService *service) { m_service = service; }
    IptvService *service() const { return m_service; }

    // Follows these channels from now on and loads at once.
    void track(QList<Channel> channels);
    // The programme on air on the channel now, or none.
    std::optional<Programme> now(const Channel &channel) const;
    // Milliseconds since the epoch on the app clock.
    static qint64 nowMs() { return appClock().nowMs(); }
    void dispose();

Q_SIGNALS:
    // After each load whose result was applied.
    void changed();

private:
    QCoro::Task<void> load();

    IptvService *m_service = nullptr;
    QList<Channel> m_channels;
    QHash<ChannelKey, Programme> m_current;
    ClockTimer m_refresh;
    bool m_disposed = false;
    LifeGuard m_loads;
};

} // namespace zorvan
