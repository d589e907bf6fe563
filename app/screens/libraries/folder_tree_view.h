#pragma once

#include "app/media/items/media_item.h"
#include "app/media/media_backend.h"
#include "app/mixins/screen_state.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class KeyedListModel;
class MediaServerClient;
namespace i18n {
class Translations;
}

// Which items of a library open in place, which folders play, and the key a
// folder's children are kept under. The rules differ per backend: on Plex only
// folders open in place and every folder plays; on Jellyfin and Emby shows and
// seasons open in place too (and artists and albums in a music library), and
// folders of a music library do not play.
struct FolderTreeRules
{
    MediaBackend backend = MediaBackend::plex;
    MediaKind libraryType = MediaKind::unknown;

    bool isMusicLibrary() const;
    bool isMediaBrowserMediaContainer(const MediaItem &item) const;
    bool isExpandable(const MediaItem &item) const;
    bool canPlayFolder(const MediaItem &item) const;
    // None unless expandable; the backend's folder key when it has one, else the id.
    std::optional<QString> folderIdentity(const MediaItem &item) const;
};

// The open part of a tree as rows, depth first: each row's path is its index
// among its siblings, below the top level its parent's path, "-" and the index.
struct FolderTreeRow
{
    int depth = 0;
    MediaItem item;
    std::optional<MediaItem> parent;
    QString path;
    QString key() const { return path + QLatin1Char(':') + item.id(); }
};

struct FolderTreeContent
{
    QList<MediaItem> rootItems;
    QHash<QString, QList<MediaItem>> childrenByFolder;
    QSet<QString> expandedFolders;
};

// Appends the rows of `items` (and of every open folder below them whose
// children are held) to `out`.
void flattenTreeItems(const FolderTreeRules &rules, const FolderTreeContent &content, const QList<MediaItem> &items,
                      int depth, const QString &pathPrefix, const std::optional<MediaItem> &parent,
                      std::vector<FolderTreeRow> &out);

// A row's texts: the title (trimmed, else the display title), the subtitle
// ("S1 E4" for an episode with both numbers, else the display subtitle unless
// it repeats the title) and the metadata line (content rating, year, duration,
// "★ 7.5", joined by " · ").
QString folderRowTitle(const MediaItem &item);
std::optional<QString> folderRowSubtitle(const MediaItem &item);
QString folderRowMetadataLine(const i18n::Translations &texts, const MediaItem &item);

// What the folder tree reads and asks of the application around it.
class FolderTreeEnvironment
{
public:
    virtual ~FolderTreeEnvironment() = default;
    virtual const i18n::Translations &texts() const = 0;
    // The client of the server; raises with "No client available" when none.
    virtual std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const = 0;
    // Opens the item (its detail page, or plays it); true when the host's
    // list must be refreshed because the item went away.
    virtual QCoro::Task<bool> openItem(MediaItem item) = 0;
    // Plays the folder's items in order or shuffled (play queue on Plex, a
    // sequential queue on Jellyfin and Emby); raises when it cannot start.
    virtual QCoro::Task<void> launchFolder(MediaItem folder, bool shuffle) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
};

// The "folders" grouping of a library's browse tab: the storage folders of
// the library as an indented tree that opens lazily, one folder at a time.
// Children are fetched when a folder is first opened and kept; a folder opens
// on the first partial page of its children. Every asynchronous result checks
// that the tree is mounted and that its load generation (raised by the root
// load and by the refresh of a folder after a deletion) is unchanged.
// FolderTreeView.qml draws it. UI thread only.
class FolderTreeViewState : public QObject, public MountedSetStateMixin<ScreenState>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    // Both follow every build.
    Q_PROPERTY(Mode mode READ mode NOTIFY modeChanged)
    Q_PROPERTY(QString rootError READ rootErrorText NOTIFY rootErrorChanged)
    Q_PROPERTY(QObject *rows READ rowsModel CONSTANT)

public:
    // What the tree shows: a spinner while the root loads, the root's error,
    // "No folders found", or the rows.
    enum class Mode { loading, error, empty, rows };
    Q_ENUM(Mode)

    struct Inputs
    {
        QString libraryId;
        QString serverId;
        MediaKind libraryType = MediaKind::unknown;
        MediaBackend backend = MediaBackend::plex;
    };

    FolderTreeViewState(FolderTreeEnvironment &environment, Inputs inputs, QObject *parent = nullptr);
    ~FolderTreeViewState() override;

    const FolderTreeRules &rules() const { return m_rules; }
    const FolderTreeContent &content() const { return m_content; }
    const QSet<QString> &loadingFolders() const { return m_loadingFolders; }
    bool isLoadingRoot() const { return m_isLoadingRoot; }
    const std::optional<QString> &rootError() const { return m_rootError; }
    int loadGeneration() const { return int(m_loads.generation()); }
    // The open part of the tree, made afresh.
    std::vector<FolderTreeRow> flattenedRows() const;

    Mode mode() const;
    QString rootErrorText() const { return m_rootError.value_or(QString()); }
    QObject *rowsModel() const;

    QCoro::Task<void> loadRootFolders();
    QCoro::Task<void> loadFolderChildren(MediaItem item);
    void toggleFolder(const MediaItem &item);
    QCoro::Task<void> handleItemTap(MediaItem item, std::optional<MediaItem> parent);
    QCoro::Task<void> refreshAfterDeletion(std::optional<MediaItem> parent);
    QCoro::Task<void> launchFolder(MediaItem item, bool shuffle);
    LifeGuard::Token supersedeInFlightLoads();

    // Intents of the view, by row key.
    Q_INVOKABLE void activateRow(const QString &rowKey);
    Q_INVOKABLE void playRow(const QString &rowKey, bool shuffle);
    Q_INVOKABLE void retry();

Q_SIGNALS:
    void modeChanged();
    void rootErrorChanged();

protected:
    void initState() override;
    void markNeedsBuild() override;

private:
    std::optional<FolderTreeRow> rowByKey(const QString &key) const;
    QVariantMap rowEntry(const FolderTreeRow &row, int index) const;

    FolderTreeEnvironment &m_environment;
    Inputs m_inputs;
    FolderTreeRules m_rules;
    FolderTreeContent m_content;
    QSet<QString> m_loadingFolders;
    bool m_isLoadingRoot = false;
    std::optional<QString> m_rootError;
    LifeGuard m_loads;
    KeyedListModel *m_rows = nullptr;
};

} // namespace zorvan
