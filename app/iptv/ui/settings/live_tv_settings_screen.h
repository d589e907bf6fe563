#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/utils/async/life_guard.h"

#include <QAbstractListModel>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <map>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class IptvRefreshProgressStream;
class IptvService;

// The Live TV settings screen's rows (LiveTvSettingsScreen.qml): every IPTV
// playlist of the controller in its order, each with a one-line status (its
// kind and channels, when it was updated, its last error unless that is only
// a guide that matched no channel), and while a load of it runs, where that
// load stands. Follows the controller's playlists and the engine's refresh
// states of each; the ages are read anew at each change. UI thread only.
class LiveTvSettingsScreenState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IptvScreens")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, SubtitleRole };

    explicit LiveTvSettingsScreenState(IptvController &controller, QObject *parent = nullptr);
    ~LiveTvSettingsScreenState() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A playlist's status line at `now`: with a load running, what it does
    // stands last (and the last error, which that load may mend, is left out).
    static QString subtitleOf(const i18n::Translations &texts, const Playlist &playlist, qint64 now,
                              const std::optional<RefreshProgress> &load = std::nullopt);

private:
    QCoro::Task<void> start();
    void reload();
    // The refresh states of the listed playlists, and of no other.
    void followLoads();
    void loadChanged(const QString &playlistId);
    std::optional<RefreshProgress> loadOf(const QString &playlistId) const;

    QPointer<IptvController> m_controller;
    IptvService *m_service = nullptr; // the controller's, once it answered
    QList<Playlist> m_playlists;
    QStringList m_subtitles;
    std::map<QString, std::unique_ptr<IptvRefreshProgressStream>> m_loads; // by playlist id
    LifeGuard m_life;
};

} // namespace zorvan
