/*
 * Turns the controller's playlists into list rows and keeps their status lines current. A change
 * of the playlists runs reload(), which rebuilds all rows and then has followLoads() match the
 * progress streams to them; a stream's signal runs loadChanged(), which updates a single row.
 * m_subtitles runs parallel to m_playlists, so the two must change together. Streams exist only
 * once start() has obtained the service; until then the rows show without load progress.
 */
#include "app/iptv/ui/settings/live_tv_settings_screen.h"

#include "app/i18n/translations.h"
#include "app/iptv/store/engine/iptv_refresh_streams.h"
#include "app/iptv/store/engine/iptv_service.h"
#include "app/iptv/ui/iptv_controller.h"
#include "app/iptv/ui/settings/playlist_texts.h"
#include "app/iptv/ui/widgets/iptv_copy.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"

#include <QSet>

namespace zorvan {

LiveTvSettingsScreenState::LiveTvSettingsScreenState(IptvController &controller, QObject *parent)
    : QAbstractListModel(parent), m_controller(&controller)
{
    connect(&controller, &IptvController::playlistsChanged, this, &LiveTvSettingsScreenState::reload);
    // The rows are filled at once from what the controller already holds, without waiting for the
    // service.
    reload();
    runDetached(start(), QStringLiteral("IPTV: the Live TV settings could not follow the loads"));
}

LiveTvSettingsScreenState::~LiveTvSettingsScreenState()
{
    m_life.end();
}

QCoro::Task<void> LiveTvSettingsScreenState::start()
{
    if (!m_controller)
        co_return;
    IptvService *service = co_await m_life.guard(m_controller->service());
    m_service = service;
    // reload() has already run without a service, so the streams for its rows are made up for
    // here.
    followLoads();
}

QString LiveTvSettingsScreenState::subtitleOf(const i18n::Translations &texts, const Playlist &playlist, qint64 now,
                                              const std::optional<RefreshProgress> &load)
{
    // The kind with the channel count, then the age; a load or an error follows as a third part.
    // With a load running, an error is not even looked at.
    QStringList parts{playlistKindText(texts, playlist.kind) + QStringLiteral(" · ")
                              + IptvCopy::channelCount(texts, playlist.channelCount),
                      texts.iptv()->updated({.age = relativeAge(texts, playlist.lastRefreshedAt, now)})};
    if (load)
        parts.append(IptvCopy::refreshProgress(texts, *load));
    else if (playlist.lastError && !isSoft(*playlist.lastError))
        parts.append(*playlist.lastError);
    return parts.join(QStringLiteral(" · "));
}

void LiveTvSettingsScreenState::reload()
{
    beginResetModel();
    m_playlists = m_controller ? m_controller->playlists() : QList<Playlist>();
    // Cleared and refilled inside the reset, so no view sees a row without its status line.
    m_subtitles.clear();
    const qint64 now = appClock().nowMs();
    for (const Playlist &playlist : std::as_const(m_playlists))
        m_subtitles.append(subtitleOf(iptvTexts(m_controller), playlist, now, loadOf(playlist.id)));
    endResetModel();
    // Has to come after endResetModel(), because a load already running makes this emit
    // dataChanged, which is not allowed during a reset.
    followLoads();
}

void LiveTvSettingsScreenState::followLoads()
{
    if (!m_service)
        return;
    QSet<QString> listed;
    for (const Playlist &playlist : std::as_const(m_playlists)) {
        listed.insert(playlist.id);
        // A known playlist keeps its stream; making another would replace a live connection at
        // every reload.
        if (m_loads.count(playlist.id))
            continue;
        std::unique_ptr<IptvRefreshProgressStream> stream = m_service->refreshProgress(playlist.id);
        // The lambda gets its own copy of the id, as the playlist reference ends with the loop
        // step.
        const QString id = playlist.id;
        connect(stream.get(), &IptvRefreshProgressStream::progressChanged, this, [this, id] { loadChanged(id); });
        // Read before the stream is moved into the map. loadChanged() must wait until after that,
        // since loadOf() looks the stream up there.
        const bool running = stream->isRunning();
        m_loads.emplace(id, std::move(stream));
        if (running)
            loadChanged(id);
    }
    // Drops the streams of playlists no longer listed; destroying a stream also ends its
    // connection. erase() returns the next entry, so the iterator is advanced in one branch only.
    for (auto it = m_loads.begin(); it != m_loads.end();) {
        if (listed.contains(it->first))
            ++it;
        else
            it = m_loads.erase(it);
    }
}

std::optional<RefreshProgress> LiveTvSettingsScreenState::loadOf(const QString &playlistId) const
{
    const auto found = m_loads.find(playlistId);
    if (found == m_loads.end())
        return std::nullopt;
    return found->second->progress();
}

void LiveTvSettingsScreenState::loadChanged(const QString &playlistId)
{
    for (qsizetype row = 0; row < m_playlists.size(); ++row) {
        if (m_playlists[row].id != playlistId)
            continue;
        const QString subtitle =
                subtitleOf(iptvTexts(m_controller), m_playlists[row], appClock().nowMs(), loadOf(playlistId));
        // Progress often changes without changing the text; an equal line sends no signal, which
        // spares the view a redraw.
        if (subtitle == m_subtitles[row])
            return;
        m_subtitles[row] = subtitle;
        const QModelIndex changed = index(int(row));
        Q_EMIT dataChanged(changed, changed, {SubtitleRole});
        return;
    }
}

int LiveTvSettingsScreenState::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has none to count.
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
