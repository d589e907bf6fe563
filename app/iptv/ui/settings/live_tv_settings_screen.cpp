#include "app/iptv/ui/settings/live_tv_settings_screen.h"

#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/iptv/ui/widgets/iptv_copy.h"
#include "app/utils/clock.h"

namespace zorvan {

LiveTvSettingsScreenState::LiveTvSettingsScreenState(IptvController &controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(&controller)
{
    connect(&controller, &IptvController::playlistsChanged, this, &LiveTvSettingsScreenState::reload);
    reload();
}

QString LiveTvSettingsScreenState::subtitleOf(const Playlist &playlist, qint64 now)
{
    QStringList parts{playlistKindText(playlist.kind) + QStringLiteral(" · ")
                              + IptvCopy::channelCount(playlist.channelCount),
                      QStringLiteral("Updated ") + relativeAge(playlist.lastRefreshedAt, now)};
    if (playlist.lastError && !isSoft(*playlist.lastError))
        parts.append(*playlist.lastError);
    return parts.join(QStringLiteral(" · "));
}

void LiveTvSettingsScreenState::reload()
{
    beginResetModel();
    m_playlists = m_controller ? m_controller->playlists() : QList<Playlist>();
    m_subtitles.clear();
    const qint64 now = appClock().nowMs();
    for (const Playlist &playlist : std::as_const(m_playlists))
        m_subtitles.append(subtitleOf(playlist, now));
    endResetModel();
}

int LiveTvSettingsScreenState::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_playlists.size());
}

QVariant LiveTvSettingsScreenState::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Playlist &playlist = m_playlists.at(index.row());
    switch (role) {
    case IdRole:
        return playlist.id;
    case NameRole:
        return playlist.name;
    case SubtitleRole:
        return m_subtitles.at(index.row());
    default:
        return {};
    }
}

QHash<int, QByteArray> LiveTvSettingsScreenState::roleNames() const
{
    return {{IdRole, "playlistId"}, {NameRole, "name"}, {SubtitleRole, "subtitle"}};
}

} // namespace zorvan
