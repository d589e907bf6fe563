#pragma once

#include "app/music/screens/music_detail_screen.h"
#include "app/music/widgets/track_row.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// One row of an album's track list: a disc header (its disc) or a track
// (its index in the loaded list, rounded at the ends of its group).
struct TrackListEntry
{
    std::optional<int> disc;
    std::optional<int> index;
    bool isFirst = false;
    bool isLast = false;
    bool operator==(const TrackListEntry &) const = default;
};

// The rows of the tracks in their order: on an album of more than one disc a
// header before each run of one disc (a disc that comes back gets another),
// each run its own group; otherwise one group and no header. A track
// without a disc number is on disc 1.
QList<TrackListEntry> albumTrackRows(const QList<MediaItem> &tracks);

// The track list for QML: kind (a Kind), the disc's label, the track's index
// and its group ends, and whether the row is the list's first.
class AlbumTrackListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("held by the album page")

public:
    enum Role { kindRole = Qt::UserRole + 1, discLabelRole, trackIndexRole, isFirstRole, isLastRole, leadingRole };
    // A disc's header or a track.
    enum class Kind { disc, track };
    Q_ENUM(Kind)

    using QAbstractListModel::QAbstractListModel;
    void reset(QList<TrackListEntry> entries, QList<QString> discLabels);
    const QList<TrackListEntry> &entries() const { return m_entries; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<TrackListEntry> m_entries;
    QList<QString> m_discLabels;
};

// What the album's download action shows, first match of the provider's
// state for the album.
enum class AlbumDownloadState { queueing, queued, downloading, completed, partial, none };

// The page of one music album (AlbumDetailScreen.qml): the cover, title,
// artist link and the year · track count · length line; play, shuffle,
// instant mix, download and more; the tracks as track rows grouped by disc.
// Tapping a track plays the album from it. UI thread only.
class AlbumDetailScreenState : public MusicListDetailScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the music navigation")
    Q_PROPERTY(zorvan::AlbumTrackListModel *rows READ rows CONSTANT)
    // Each of the album's own signals follows every build of the page.
    Q_PROPERTY(QString artistText READ artistText NOTIFY artistChanged)
    Q_PROPERTY(bool artistLinkActive READ artistLinkActive NOTIFY artistChanged)
    Q_PROPERTY(QString metadataLine READ metadataLine NOTIFY metadataLineChanged)
    Q_PROPERTY(double downloadProgress READ downloadProgress NOTIFY downloadProgressChanged)

public:
    static constexpr const char *downloadActionId = "album_download";
    static constexpr const char *moreActionId = "album_more";
    static constexpr const char *artistLinkLabel = "album_artist_link";

    AlbumDetailScreenState(DetailPageEnvironment &environment, MusicDetailEnvironment &music, MediaItem album,
                           QObject *parent = nullptr);
    ~AlbumDetailScreenState() override;

    AlbumTrackListModel *rows() { return &m_rows; }
    // The rows of the loaded tracks.
    QList<TrackListEntry> rowModels() const { return albumTrackRows(items()); }
    QString artistText() const;
    // The link opens the artist page when the album knows its artist's id.
    bool artistLinkActive() const;
    // Year, track count (once loaded) and total length, joined with " · ".
    QString metadataLine() const;

    AlbumDownloadState downloadState() const;
    double downloadProgress() const;
    // The download action; none without a server id or downloads.
    std::optional<DetailAppBarAction> downloadAction() const;

    QCoro::Task<void> playAll(bool shuffle);
    QCoro::Task<void> playFrom(int index);
    QCoro::Task<void> pressDownload();
    QCoro::Task<void> refreshTrack(MediaItem track);
    void updateItemInLists(const QString &globalKey, const MediaItem &item) override;

    // The row of the track at `index` (null outside the list).
    Q_INVOKABLE zorvan::TrackRowState *trackRowAt(int index);
    Q_INVOKABLE void openArtist();
    // The album's menu at a global point, or centred on the more button.
    Q_INVOKABLE void openMenu(QPointF globalPoint, bool centred);

Q_SIGNALS:
    void artistChanged();
    void metadataLineChanged();
    void downloadProgressChanged();

protected:
    QCoro::Task<QList<MediaItem>> fetchItems() override;
    void itemsReplaced() override;
    QList<DetailAppBarAction> getAppBarActions() const override;

private:
    void rebuildRows();
    void openTrackMenu(const MediaItem &track, std::optional<QPointF> at);

    AlbumTrackListModel m_rows;
    QHash<QString, TrackRowState *> m_trackRows;
    std::optional<QPointF> m_moreAnchor;
    std::unique_ptr<NotifierSubscription> m_downloadChanges;
};

} // namespace zorvan
