#pragma once

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/iptv_controller.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The Live TV settings screen's rows (LiveTvSettingsScreen.qml): every IPTV
// playlist of the controller in its order, each with a one-line status (its
// kind and channels, when it was updated, its last error unless that is only
// a guide that matched no channel). Follows the controller's playlists; the
// ages are read anew at each change. UI thread only.
class LiveTvSettingsScreenState : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by IptvScreens")

public:
    enum Role { IdRole = Qt::UserRole + 1, NameRole, SubtitleRole };

    explicit LiveTvSettingsScreenState(IptvController &controller, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // A playlist's status line at `now`.
    static QString subtitleOf(const Playlist &playlist, qint64 now);

private:
    void reload();

    QPointer<IptvController> m_controller;
    QList<Playlist> m_playlists;
    QStringList m_subtitles;
};

} // namespace zorvan
