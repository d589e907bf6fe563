#pragma once

#include "app/downloads/screens/downloads_screen_environment.h"
#include "app/focus/first_item_focus_list.h"
#include "app/media/items/media_item.h"
#include "app/mixins/screen_state.h"
#include "app/music/widgets/track_row.h"
#include "app/widgets/cards/media_card.h"
#include "app/widgets/controls/settings_effect_mixin.h"

#include "app/widgets/keyed_rows_model.h"

#include <QAbstractListModel>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class MiniPlayerInsetController;

// What the TV Shows, Movies and Music tabs share: their empty state ("No
// downloads yet", its description and the tab's glyph), back to the tab
// chips, and the first item's focus held back while the chips have it.
class DownloadedContentState : public FirstItemFocusList
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the downloaded media tabs")
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)
    Q_PROPERTY(QString emptyDescription READ emptyDescription CONSTANT)
    Q_PROPERTY(int emptyIcon READ emptyIcon CONSTANT)

public:
    QString emptyMessage() const;
    QString emptyDescription() const;
    // The empty state's glyph (rounded icon font).
    int emptyIcon() const { return m_emptyIcon; }

    Q_INVOKABLE void back();

protected:
    DownloadedContentState(DownloadsScreenEnvironment &environment, int emptyIcon, std::function<void()> onBack,
                           QObject *parent);

    DownloadsScreenEnvironment &m_environment;

private:
    int m_emptyIcon;
    std::function<void()> m_onBack;
};

// The TV Shows or Movies tab: the profile's downloaded shows or movies as
// media cards that open the items offline, laid out by the shared card
// layout in the "view_mode" and "library_density" of the settings (and, in
// TV mode, "tv_full_card_layout"); it follows those settings and the
// downloads state. DownloadedMediaGrid.qml draws it. UI thread only.
class DownloadedMediaGridState : public DownloadedContentState,
                                 public SettingsEffectMixin<MountedSetStateMixin<ScreenState>>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the downloads screen")
    Q_PROPERTY(int count READ count NOTIFY itemsChanged)
    // The presentation: the three change together, from one read of the settings.
    Q_PROPERTY(bool listMode READ listMode NOTIFY presentationChanged)
    Q_PROPERTY(int density READ density NOTIFY presentationChanged)
    Q_PROPERTY(bool fullCardLayout READ fullCardLayout NOTIFY presentationChanged)

public:
    DownloadedMediaGridState(DownloadsScreenEnvironment &environment, DownloadType type, std::function<void()> onBack,
                             QObject *parent = nullptr);
    ~DownloadedMediaGridState() override;

    DownloadType type() const { return m_type; }
    const QList<MediaItem> &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    bool listMode() const { return m_listMode; }
    int density() const { return m_density; }
    // A grid's full-bleed artwork: the TV layout with its setting on.
    bool fullCardLayout() const { return m_fullCardLayout; }

    // The card of `index`, made when first asked for and kept while its item stays.
    Q_INVOKABLE zorvan::MediaCardState *cardAt(int index);
    // Left from the card at `index` with `columns` columns (1 in the list):
    // from the first column to the side rail; true when it went there.
    Q_INVOKABLE bool navigateLeft(int index, int columns);

Q_SIGNALS:
    void itemsChanged();
    void presentationChanged();
    // After every reload.
    void changed();

protected:
    void initState() override;
    void markNeedsBuild() override;
    PreferenceServices &preferenceServices() override;

private:
    // True when the presentation (view mode, density, full cards) changed.
    bool readSettings();
    void reload();

    DownloadType m_type;
    QList<MediaItem> m_items;
    QHash<QString, QPointer<MediaCardState>> m_cards;
    QHash<QString, QString> m_fingerprints;
    bool m_listMode = false;
    int m_density = 3;
    bool m_fullCardLayout = false;
};

// One entry of the downloaded music list: an album header, or one of its
// downloaded tracks (its index among `tracks`, first and last flags).
struct DownloadedMusicEntry
{
    std::optional<MediaItem> album;
    QList<MediaItem> tracks;
    int trackIndex = -1;
    bool isFirst = false;
    bool isLast = false;
};

// The downloaded albums, each as a header with its cover and the album's
// completed tracks below it.
class DownloadedMusicModel : public KeyedRowsModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the music list")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        KeyRole = Qt::UserRole + 1,
        IsHeaderRole,
        TitleRole,
        SubtitleRole, // the album artist of a header, the track's artist
        CoverRole, // a header's local cover file, "" for the placeholder
        TrackNumberRole,
        IsFirstRole,
        IsLastRole,
    };
    explicit DownloadedMusicModel(QObject *parent = nullptr) : KeyedRowsModel(parent) {}

    // Keeps the rows whose album or track stays (a status change elsewhere
    // leaves the list where it is) and reports only those that show otherwise.
    void setEntries(QList<DownloadedMusicEntry> entries, QStringList covers);
    // The entry of `row`; null outside the list.
    const DownloadedMusicEntry *entryAt(int row) const;
    int count() const { return int(m_rows.size()); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    // What a row shows, read once when the list is set.
    struct Look
    {
        QString key;
        bool isHeader = false;
        QString title;
        QString subtitle;
        QString cover;
        int trackNumber = 0;
        bool isFirst = false;
        bool isLast = false;
        bool operator==(const Look &) const = default;
    };
    struct Row
    {
        DownloadedMusicEntry entry;
        Look look;
    };

    QList<Row> m_rows;
};

// The Music tab. DownloadedMusicList.qml draws it, each track in the shared
// track row (tap and select play the album from it, its menu by long press,
// the menu key or a right click). UI thread only.
class DownloadedMusicListState : public DownloadedContentState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the downloads screen")
    Q_PROPERTY(zorvan::DownloadedMusicModel *entries READ entries CONSTANT)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    // The list's room at the bottom: 16, and the height the mini player covers.
    Q_PROPERTY(double bottomInset READ bottomInset NOTIFY bottomInsetChanged)

public:
    DownloadedMusicListState(DownloadsScreenEnvironment &environment, std::function<void()> onBack,
                             QObject *parent = nullptr);

    // The entries of the downloaded albums, in the provider's order.
    static QList<DownloadedMusicEntry> rowModels(const DownloadsScreenEnvironment &environment);
    void reload();

    DownloadedMusicModel *entries() { return &m_model; }
    bool isEmpty() const { return m_model.count() == 0; }

    // Plays the album of the track entry at `row` from that track.
    Q_INVOKABLE void playFrom(int row);
    // The track row of the entry at `row` (null for a header), made when
    // first asked for and kept while the list lives: one per track.
    Q_INVOKABLE zorvan::TrackRowState *trackRowAt(int row);

    double bottomInset() const;
    // Once the view is shown: the bottom room follows the mini player.
    Q_INVOKABLE void followMiniPlayer();

Q_SIGNALS:
    void isEmptyChanged();
    void bottomInsetChanged();

private:
    // The row of the track with this global key now; -1 when it is gone.
    int rowOfTrack(const QString &globalKey) const;
    TrackRowState::Options trackRowOptions(const DownloadedMusicEntry &entry) const;

    DownloadedMusicModel m_model;
    QHash<QString, TrackRowState *> m_trackRows;
    QPointer<MiniPlayerInsetController> m_inset;
    QMetaObject::Connection m_insetConnection;
};

} // namespace zorvan
