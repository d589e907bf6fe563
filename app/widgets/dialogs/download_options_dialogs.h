#pragma once

#include "app/downloads/services/download_provider_actions.h"
#include "app/downloads/services/download_sync_rules.h"
#include "app/media/items/media_hub.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/text_input_dialog.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

namespace i18n {
class Translations;
}

// What the list flows (deleting a playlist, list downloads) ask of the screen
// they run for: its texts, a destructive confirmation, the snack bars and
// whether it is still shown.
class ListActionHost
{
public:
    virtual ~ListActionHost() = default;
    virtual const i18n::Translations &texts() const = 0;
    virtual QCoro::Task<bool> confirmDeletion(DeleteConfirmationRequest request) = 0;
    virtual void showSuccessSnackBar(const QString &text) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
};

// Asks to delete the playlist ("Are you sure you want to delete "<name>"?"
// under `title`), deletes it on its server and reports it: "Playlist deleted"
// then `onDeleted`, or "Failed to delete playlist" (a failed request is logged
// and counts as not deleted). Nothing is shown or called once `isMounted`
// answers false after a wait.
QCoro::Task<void> deletePlaylistWithConfirm(ListActionHost &host, std::function<bool()> isMounted,
                                            std::shared_ptr<MediaServerClient> client, QString title,
                                            std::function<void()> onDeleted, MediaPlaylist playlist);

// The episode choices of a show or season download, in the order offered.
ZORVAN_ENUM(DownloadChoice, all, unwatched, next5, next10, custom, delete_)
// Whether a download is kept synced by a rule.
ZORVAN_ENUM(SyncChoice, downloadOnce, keepSynced)

// Glyphs of the download dialogs' options (rounded icon font).
namespace download_icons {
inline constexpr int allEpisodes = 0xF090; // also "Download once"
inline constexpr int unwatchedOnly = 0xE8F5;
inline constexpr int next5 = 0xE3D5;
inline constexpr int next10 = 0xE3DA;
inline constexpr int customAmount = 0xE429;
inline constexpr int deleteDownload = 0xE92E;
inline constexpr int includeSpecials = 0xF09A;
inline constexpr int keepSynced = 0xE627;
} // namespace download_icons

// What a download dialog did: how many downloads were queued or newly
// claimed, and whether a sync rule was created or updated.
struct DownloadResult
{
    int queuedCount = 0;
    bool syncRuleCreated = false;
    bool syncRuleUpdated = false;
    bool isList = false;
    bool isMusic = false;

    // The snack bar text of the outcome.
    QString toSnackBarMessage(const i18n::Translations &texts) const;
};

// What the download dialogs ask of the screen they run for, besides the
// list actions: the pickers and inputs, the version choice, the setting
// "download_include_specials", and whether the screen is still shown.
class DownloadDialogHost : public ListActionHost
{
public:
    virtual bool isMounted() const = 0;
    // The option picker; the chosen value, null when dismissed.
    virtual QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) = 0;
    // A text input dialog; none when cancelled.
    virtual QCoro::Task<std::optional<QString>> showTextInput(TextInputDialogRequest request) = 0;
    // A yes-or-no question; a dismissal is a no.
    virtual QCoro::Task<bool> showConfirm(ConfirmDialogRequest request) = 0;
    // The removal of a collection or playlist rule: whether its downloads go
    // too, none when cancelled.
    virtual QCoro::Task<std::optional<bool>> showListSyncRuleRemoval(QString title) = 0;
    // The version the download takes; none when the user dismissed the choice.
    virtual QCoro::Task<std::optional<DownloadVersionConfig>>
    resolveDownloadVersion(MediaItem item, std::shared_ptr<MediaServerClient> client) = 0;
    // The setting "download_include_specials"; none while there are no settings
    // (read as true, and nothing is written).
    virtual std::optional<bool> includeSpecialsSetting() const = 0;
    virtual void setIncludeSpecialsSetting(bool value) = 0;
};

// The removal dialog of a collection or playlist rule ("Stop syncing
// "<title>"?" with "Also delete associated downloads", off at first): the
// switch's value, none when cancelled or dismissed.
QCoro::Task<std::optional<bool>> showListSyncRuleRemovalDialog(QQuickItem *context, const i18n::Translations &texts,
                                                               QString title);

// What a screen shown in Qt Quick gives its download dialogs besides its item.
struct QuickDownloadDialogServices
{
    std::function<void(const QString &)> showSuccess;
    std::function<void(const QString &)> showError;
    // The screen is still shown; true when unset.
    std::function<bool()> mounted;
    std::function<QCoro::Task<std::optional<DownloadVersionConfig>>(MediaItem, std::shared_ptr<MediaServerClient>)>
            resolveVersion;
    // The setting "download_include_specials"; none without settings.
    std::function<std::optional<bool>()> readIncludeSpecials;
    std::function<void(bool)> writeIncludeSpecials;
};

// The dialog host of a screen shown in Qt Quick: the dialogs open on the
// navigator nearest `context`. Nothing opens once `context` is gone.
class QuickDownloadDialogHost final : public DownloadDialogHost
{
public:
    QuickDownloadDialogHost(QQuickItem *context, const i18n::Translations &texts, QuickDownloadDialogServices services);

    const i18n::Translations &texts() const override { return m_texts; }
    QCoro::Task<bool> confirmDeletion(DeleteConfirmationRequest request) override;
    void showSuccessSnackBar(const QString &text) override;
    void showErrorSnackBar(const QString &text) override;
    bool isMounted() const override;
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) override;
    QCoro::Task<std::optional<QString>> showTextInput(TextInputDialogRequest request) override;
    QCoro::Task<bool> showConfirm(ConfirmDialogRequest request) override;
    QCoro::Task<std::optional<bool>> showListSyncRuleRemoval(QString title) override;
    QCoro::Task<std::optional<DownloadVersionConfig>>
    resolveDownloadVersion(MediaItem item, std::shared_ptr<MediaServerClient> client) override;
    std::optional<bool> includeSpecialsSetting() const override;
    void setIncludeSpecialsSetting(bool value) override;

private:
    QPointer<QQuickItem> m_context;
    const i18n::Translations &m_texts;
    QuickDownloadDialogServices m_services;
};

// What the dialogs drive of the downloads state: queueing and the sync rules.
class DownloadRequests
{
public:
    virtual ~DownloadRequests() = default;
    virtual DownloadSyncRules &syncRules() = 0;
    // The server access a rule clean-up checks its list through.
    virtual const SyncRuleServers &servers() const = 0;
    // Queues the item (a container expanded); the number queued or newly claimed.
    virtual QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                           DownloadVersionConfig version, DownloadQueueOptions options) = 0;
    // Queues the leaves of a collection's or playlist's items, linked to `rule` when given.
    virtual QCoro::Task<int> queueListDownload(QList<MediaItem> items, std::shared_ptr<MediaServerClient> client,
                                               DownloadFilter filter, std::optional<db::SyncRuleItem> rule) = 0;
};

// No restriction on background work needs confirming here: true.
QCoro::Task<bool> confirmBackgroundDownloadRestrictions();

// Download once or keep synced; none when dismissed.
QCoro::Task<std::optional<SyncChoice>> showSyncChoiceDialog(DownloadDialogHost &host);

// The download dialogs of one item: for a show or season the episode choice
// (with "Include Specials" for a show, and download once or keep synced for
// a show's unwatched choices), then the version, the sync rule and the
// queueing. `onDelete` adds "Delete download" (that choice runs it and
// answers none). None when anything was cancelled; nothing is created or
// queued then. Queueing failures (CellularDownloadBlockedException among
// them) reach the caller; a rule created before them stays.
QCoro::Task<std::optional<DownloadResult>>
showDownloadOptionsAndQueue(DownloadDialogHost &host, std::shared_ptr<MediaServerClient> client,
                            DownloadRequests &downloads, MediaItem item,
                            std::function<QCoro::Task<void>()> onDelete = {});

// The download dialogs of a collection or playlist (`targetType`): the
// filter, download once or keep synced, then the queueing.
QCoro::Task<std::optional<DownloadResult>> showListDownloadOptionsAndQueue(DownloadDialogHost &host,
                                                                           std::shared_ptr<MediaServerClient> client,
                                                                           DownloadRequests &downloads,
                                                                           QList<MediaItem> items, MediaItem listItem,
                                                                           QString targetType);

// Loads the list's items, runs the list dialogs and shows the outcome (or the
// failure) as a snack bar.
QCoro::Task<void> fetchAndQueueListDownload(DownloadDialogHost &host, std::shared_ptr<MediaServerClient> client,
                                            DownloadRequests &downloads,
                                            std::function<QCoro::Task<QList<MediaItem>>()> loader, MediaItem listItem,
                                            QString targetType);

// The same for a playlist, its items read in pages.
QCoro::Task<void> downloadPlaylist(DownloadDialogHost &host, std::shared_ptr<MediaServerClient> client,
                                   DownloadRequests &downloads, MediaPlaylist playlist);

} // namespace zorvan
