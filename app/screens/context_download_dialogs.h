#pragma once

#include "app/widgets/dialogs/download_options_dialogs.h"

#include <QCoroTask>
#include <QList>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class AppContext;

// The download and sync-rule dialogs of a screen in the running application.
// The dialogs open over `anchor` (nothing opens once it is gone), the snack
// bars show over it, the version choice asks with the version picker and
// "Include Specials" starts from its setting and is written back to it.
std::shared_ptr<DownloadDialogHost> contextDownloadDialogHost(AppContext &app, QQuickItem *anchor);

// The downloads state the dialogs drive: the context's DownloadProvider over
// its servers.
std::shared_ptr<DownloadRequests> contextDownloadRequests(AppContext &app);

// Makes the dialog host of a screen for its item (tests give scripted ones).
using DownloadDialogHostFactory = std::function<std::shared_ptr<DownloadDialogHost>(QQuickItem *anchor)>;

// The version a download of `item` takes, asked with the version picker over
// `anchor`; none when the user dismissed it or `anchor` is gone.
QCoro::Task<std::optional<DownloadVersionConfig>> askDownloadVersion(QQuickItem *anchor,
                                                                     const i18n::Translations &texts, MediaItem item,
                                                                     std::shared_ptr<MediaServerClient> client,
                                                                     QList<MediaVersion> fallbackVersions = {});

// The dialogs a screen runs a flow with: the host and the downloads state,
// both kept by the flow's frame until it ends (the screen may go meanwhile).
struct DownloadDialogSession
{
    std::shared_ptr<DownloadDialogHost> host;
    std::shared_ptr<DownloadRequests> downloads;
};

// The flows of the download and sync-rule dialogs, each holding its session.
// The download options of one item: the snack bar text of the outcome, none
// when cancelled. Queueing failures reach the caller.
QCoro::Task<std::optional<QString>> runDownloadOptions(DownloadDialogSession session,
                                                       std::shared_ptr<MediaServerClient> client, MediaItem item,
                                                       std::function<QCoro::Task<void>()> onDelete);
// The download options of a collection's or playlist's items (`listKind`):
// the snack bar text, none when cancelled. Queueing failures reach the caller.
QCoro::Task<std::optional<QString>> runListDownloadOptions(DownloadDialogSession session,
                                                           std::shared_ptr<MediaServerClient> client,
                                                           QList<MediaItem> items, MediaItem listItem,
                                                           QString listKind);
// A playlist's entries fetched, asked for and queued; the flow shows its own messages.
QCoro::Task<void> runPlaylistDownload(DownloadDialogSession session, std::shared_ptr<MediaServerClient> client,
                                      MediaPlaylist playlist);
// A collection's members fetched, asked for and queued; the flow shows its own messages.
QCoro::Task<void> runCollectionDownload(DownloadDialogSession session, std::shared_ptr<MediaServerClient> client,
                                        MediaItem collection);
// Edits the rule by its kind; "Sync rule updated" when it changed.
QCoro::Task<void> runManageSyncRule(DownloadDialogSession session, QString ruleKey,
                                    std::optional<QString> displayTitle);
// Asks and removes the rule, with the outcome in a snack bar.
QCoro::Task<void> runRemoveSyncRuleAndSnack(DownloadDialogSession session, QString title, QString ruleKey);
// Asks and removes the rule: the removal message, none when nothing was removed.
QCoro::Task<std::optional<QString>> runConfirmAndRemoveSyncRule(DownloadDialogSession session, QString title,
                                                                QString ruleKey);
// The count dialog of a show or season rule; true when a new count was stored.
QCoro::Task<bool> runEditSyncRuleCount(DownloadDialogSession session, int currentCount, QString title, QString ruleKey);

} // namespace zorvan
