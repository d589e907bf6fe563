/*
 * Draws the detail page's download button and carries out its presses, both from the same facts:
 * the engine's progress for the item's key, whether that key is being queued, and whether a sync
 * rule exists. downloadButtonLook turns them into a look that downloadButtonRow flattens for QML,
 * and handleDownloadButtonPressed repeats the same case order, so a change to one usually needs
 * the other. Presses are coroutines that wait on dialogs and the engine. After a wait they test
 * the life token and then isMounted before touching the screen. Work that has to finish without
 * the page runs in free functions that hold the environment.
 */
#include "app/screens/media_detail/action_buttons/media_detail_download_action.h"

#include "app/i18n/translations.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

#include <QHash>
#include <QPointer>
#include <QVariantMap>

// The download action of the detail page: what the button shows in each
// download state and what a press does there, and the sync-rule menu.

namespace zorvan {

namespace {

constexpr int kQueuedIcon = 0xEFD6;
constexpr int kPausedIcon = 0xE1A2;
constexpr int kFailedIcon = 0xF8B6;
constexpr int kCancelledIcon = 0xE888;
constexpr int kSyncIcon = 0xE627;
// Also the icon of the "remove" entry in the sync-rule menu.
constexpr int kSyncDisabledIcon = 0xE628;
constexpr int kPartialIcon = 0xF001;
// Stands both for an item with no download and for a completed one without a rule; the colour and
// the tooltip tell the two apart.
constexpr int kDownloadIcon = 0xF090;
constexpr int kEditIcon = 0xF097;
constexpr int kDeleteIcon = 0xE92E;

// These names are both the `colour` of a look and the keys of downloadButtonTint. A new name
// without an entry there would be drawn in the button's normal colour.
const QString kAmber = QStringLiteral("amber");
const QString kRed = QStringLiteral("red");
const QString kGrey = QStringLiteral("grey");
const QString kTeal = QStringLiteral("teal");
const QString kOrange = QStringLiteral("orange");

// The values are positions in the option list of showSyncRuleActions: 0 edits, 1 removes, 2
// deletes all. Reordering one without the other would run the wrong action.
enum class SyncRuleAction { edit, remove, deleteAll };

// The delete choice of the download options: confirm, then delete.
QCoro::Task<void> deleteAfterConfirm(QPointer<MediaDetailDownloadAction> state, MediaItem item, QString key);

// The old download goes, then the new one is queued, even when the screen
// closes meanwhile: `env` keeps the environment for the task. False when the
// connection refuses the queue.
QCoro::Task<bool> replaceDownload(std::shared_ptr<MediaDetailScreenEnvironment> env, QString oldKey, MediaItem item,
                                  std::shared_ptr<MediaServerClient> client, DownloadVersionConfig version)
{
    DownloadProviderActions *downloads = env->downloads();
    co_await downloads->deleteDownload(oldKey);
    try {
        // A named local sits in the coroutine frame, so it stays valid until the queue request has
        // finished.
        const DownloadQueueOptions everything;
        // This runs after the deletion, so a refusal here leaves the item without its old
        // download. retryDownload therefore calls ensureQueueAllowed first, and this catch covers
        // a connection that changes in between. Other exceptions pass on to the caller.
        co_await downloads->queueDownload(item, client, version, everything);
    } catch (const CellularDownloadBlockedException &) {
        co_return false;
    }
    co_return true;
}

// A sync rule's "delete all": the rule goes first so that no rule run queues
// the show again, then its downloads, even when the screen closes in between.
QCoro::Task<void> dropSyncRuleThenDownloads(std::shared_ptr<MediaDetailScreenEnvironment> env, QString ruleKey,
                                            QString downloadKey)
{
    co_await env->downloads()->deleteSyncRule(ruleKey);
    co_await env->downloads()->deleteDownload(downloadKey);
}

} // namespace

MediaDetailDownloadAction::MediaDetailDownloadAction(MediaDetailScreenState &screen) : m_screen(screen) {}

// The subscription is kept in a member so that stopFollowing can cancel it. Without an engine
// there is nothing to follow and the member stays as it was.
void MediaDetailDownloadAction::follow()
{
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    if (!downloads)
        return;
    const LifeGuard::Token self = m_life.token();
    // The changed key is ignored, so a change to any download refreshes the screen. The token is
    // tested first because m_screen is read through `this`, which may be gone when a late
    // notification arrives.
    m_downloadSubscription = downloads->downloadChanges().listen([this, self](const QString &) {
        if (self.alive() && m_screen.isMounted())
            m_screen.downloadsChanged();
    });
}

// The engine builds the rule key from server and item id when the item names a server and the
// screen has a client for it. In the other cases the item's global key serves, so the result can
// change once a client becomes available. Look and press both call this, which keeps them on the
// same rule.
QString MediaDetailDownloadAction::syncRuleKeyForMetadata(const MediaItem &item) const
{
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    if (downloads && item.serverId() && !item.serverId()->isEmpty() && m_screen.getServerBoundMediaClient())
        return downloads->syncRuleKeyFor(*item.serverId(), item.id());
    return item.globalKey();
}

// The order of the checks decides: no engine, then queueing, then no progress, then the status. A
// sync rule alters the look in the partial and completed states alone.
DownloadButtonLook MediaDetailDownloadAction::downloadButtonLook(const MediaItem &item) const
{
    const i18n::Translations &texts = m_screen.environment().texts();
    const auto *t = texts.downloads();
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    const QString key = item.globalKey();
    // Without an engine the plain download icon is shown, and it stays pressable although a press
    // then returns at once.
    if (!downloads)
        return {.icon = kDownloadIcon, .tooltip = t->downloadNow()};
    const QString ruleKey = syncRuleKeyForMetadata(item);
    const std::optional<DownloadProgress> progress = downloads->getProgress(key);
    if (progress) {
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("UI rebuilding for %1: status=%2, progress=%3%")
                               .arg(key, enumName(progress->status))
                               .arg(progress->progress));
    }
    // Queueing wins over a recorded status, so a retry shows the spinner and not the failed icon
    // of the earlier attempt.
    if (downloads->isQueueing(key))
        return {.kind = DownloadButtonLook::Kind::spinner, .pressable = false};
    // For several episodes currentFile holds a text about episodes and not a file name. The queued
    // and downloading tooltips include it only when it contains "episodes".
    const bool episodesText = progress && progress->currentFile && progress->currentFile->contains(u"episodes");
    const QString file = progress ? progress->currentFile.value_or(QString()) : QString();
    const bool hasRule = downloads->hasSyncRule(ruleKey);
    const std::optional<SyncRuleSummary> rule = hasRule ? downloads->syncRule(ruleKey) : std::nullopt;
    // A rule that is reported to exist but has no summary counts as enabled, so it gets the teal
    // sync icon.
    const bool ruleEnabled = !rule || rule->enabled;
    // A rule without an episode count shows "?" in its place.
    const QString ruleCount = rule && rule->episodeCount ? QString::number(*rule->episodeCount) : QStringLiteral("?");
    const auto syncLook = [&](const QString &tooltip) {
        return DownloadButtonLook{.icon = ruleEnabled ? kSyncIcon : kSyncDisabledIcon,
                                  .colour = ruleEnabled ? kTeal : kGrey,
                                  .tooltip = tooltip};
    };
    if (!progress)
        return {.icon = kDownloadIcon, .tooltip = t->downloadNow()};
    switch (progress->status) {
    case DownloadStatus::queued:
        return {.icon = kQueuedIcon,
                .tooltip = episodesText ? t->queuedFilesTooltip({.files = file}) : t->queuedTooltip(),
                .pressable = false};
    case DownloadStatus::downloading: {
        // Progress is a percentage and the ring wants a fraction: 45 becomes 0.45. At 0 no
        // fraction is given, so the ring spins until the first progress arrives.
        const double fraction = progress->progress / 100.0;
        return {.kind = DownloadButtonLook::Kind::progress,
                .tooltip = episodesText ? t->downloadingFilesTooltip({.files = file}) : t->downloadingTooltip(),
                .fraction = fraction > 0 ? std::optional<double>(fraction) : std::nullopt,
                .pressable = false};
    }
    case DownloadStatus::paused:
        return {.icon = kPausedIcon, .colour = kAmber, .tooltip = t->resumeDownload()};
    case DownloadStatus::failed:
        return {.icon = kFailedIcon, .colour = kRed, .tooltip = t->retryDownload()};
    case DownloadStatus::cancelled:
        return {.icon = kCancelledIcon, .colour = kGrey, .tooltip = t->cancelledDownload()};
    case DownloadStatus::partial:
        // With a rule, a partial download is the expected state, so it gets the sync look in place
        // of the orange prompt to complete it.
        if (hasRule) {
            return syncLook(progress->currentFile
                                    ? t->syncingFile({.file = file, .status = t->keepNUnwatched({.count = ruleCount})})
                                    : t->keepSynced());
        }
        return {.icon = kPartialIcon,
                .colour = kOrange,
                .tooltip = progress->currentFile ? t->downloadedFileClickToComplete({.file = file})
                                                 : t->partialDownloadClickToComplete()};
    case DownloadStatus::completed:
        if (hasRule)
            return syncLook(t->keepNUnwatched({.count = ruleCount}));
        // The tooltip follows the press: a completed show or season opens the options, while a
        // single item goes straight to the delete question.
        return {.icon = kDownloadIcon,
                .colour = kOrange,
                .tooltip = item.isShow() || item.isSeason() ? t->manage() : t->deleteDownload()};
    }
    // Reached only by a status value that none of the cases above names.
    return {.icon = kDownloadIcon, .tooltip = t->downloadNow()};
}

// The table is built on the first call and shared afterwards. A look that sets no colour finds no
// entry and gets none, which stands for the normal colour.
std::optional<QColor> downloadButtonTint(const QString &colour)
{
    // The status colours of the download badges.
    static const QHash<QString, QColor> tints{{kAmber, QColor(0xFF, 0xC1, 0x07)},
                                              {kRed, QColor(0xF4, 0x43, 0x36)},
                                              {kGrey, QColor(0x9E, 0x9E, 0x9E)},
                                              {kTeal, QColor(0x00, 0x96, 0x88)},
                                              {kOrange, QColor(0xFF, 0x98, 0x00)}};
    const auto found = tints.find(colour);
    if (found == tints.end())
        return std::nullopt;
    return *found;
}

QVariantMap MediaDetailDownloadAction::downloadButtonRow() const
{
    const DownloadButtonLook look = downloadButtonLook(m_screen.fresh(m_screen.metadata()));
    const std::optional<QColor> tint = downloadButtonTint(look.colour);
    return {{QStringLiteral("kind"), int(look.kind)},
            {QStringLiteral("icon"), look.icon},
            {QStringLiteral("colour"), look.colour},
            {QStringLiteral("tint"), tint ? QVariant(*tint) : QVariant()},
            {QStringLiteral("tooltip"), look.tooltip},
            {QStringLiteral("fraction"), look.fraction ? QVariant(*look.fraction) : QVariant(-1.0)},
            // The ring is the downloading badge's.
            {QStringLiteral("badgeStatus"), int(toIndex(DownloadStatus::downloading))},
            {QStringLiteral("pressable"), look.pressable}};
}

// Both arguments are taken by value because the coroutine outlives the call that started it. The
// deletion starts only after a yes and while the screen is still mounted; once started, a closed
// screen merely loses the closing message.
QCoro::Task<void> MediaDetailDownloadAction::confirmAndDelete(MediaItem item, QString downloadKey)
{
    const LifeGuard::Token self = m_life.token();
    const auto *t = m_screen.environment().texts().downloads();
    const QString message = t->deleteConfirm({.title = item.displayTitle()});
    const bool confirmed = co_await m_screen.environment().showDeleteConfirmation(t->deleteDownload(), message);
    // The token has to come before isMounted, because that call goes through a member of this
    // object.
    if (!confirmed || !self.alive() || !m_screen.isMounted())
        co_return;
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    if (!downloads)
        co_return;
    co_await downloads->deleteDownload(downloadKey);
    if (self.alive() && m_screen.isMounted())
        m_screen.environment().showSnackBar(t->downloadDeleted(), SnackBarType::success);
}

namespace {

// The options dialog may call back after the page has gone. The QPointer is null by then and the
// choice does nothing.
QCoro::Task<void> deleteAfterConfirm(QPointer<MediaDetailDownloadAction> state, MediaItem item, QString key)
{
    if (state)
        co_await state->confirmAndDelete(std::move(item), std::move(key));
}

} // namespace

// Each state that is handled here ends in its own co_return, so what reaches the end is an item
// without a download, or a completed one without a rule. The checks must keep their order: a
// paused or failed download is resumed or retried even when a sync rule exists.
QCoro::Task<void> MediaDetailDownloadAction::handleDownloadButtonPressed(MediaItem item)
{
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    if (!downloads)
        co_return;
    const LifeGuard::Token self = m_life.token();
    const i18n::Translations &texts = m_screen.environment().texts();
    const auto *t = texts.downloads();
    const QString key = item.globalKey();
    const QString ruleKey = syncRuleKeyForMetadata(item);
    const std::optional<DownloadProgress> progress = downloads->getProgress(key);
    if (downloads->isQueueing(key))
        co_return;
    // An empty optional compares unequal to every status, so an item without progress falls
    // through to the download options.
    const std::optional<DownloadStatus> status = progress ? std::optional(progress->status) : std::nullopt;
    // May be null. The branches that need a server test it, while deleting and the rule menu work
    // without one.
    const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();

    if (status == DownloadStatus::queued || status == DownloadStatus::downloading)
        co_return;
    if (status == DownloadStatus::paused) {
        // Resuming needs the server, so without a client the press does nothing and shows no
        // message.
        if (!client)
            co_return;
        co_await downloads->resumeDownload(key, client);
        if (self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(t->downloadResumed(), SnackBarType::info);
        co_return;
    }
    if (status == DownloadStatus::failed) {
        co_await retryDownload(item, key);
        co_return;
    }
    // The dialog's two buttons are real choices: confirm retries and cancel deletes. Dismissing it
    // is a third answer that matches neither branch.
    if (status == DownloadStatus::cancelled) {
        // Only the dialog's Delete deletes; a dismissal leaves the download.
        DetailChoiceDialogRequest request{.title = t->cancelledDownloadTitle(),
                                          .message = t->cancelledDownloadMessage(),
                                          .confirmText = texts.common()->retry(),
                                          .cancelText = texts.common()->delete_()};
        const DialogChoice choice = co_await m_screen.environment().showChoiceDialog(std::move(request));
        if (!self.alive() || !m_screen.isMounted())
            co_return;
        if (choice == DialogChoice::confirm) {
            co_await retryDownload(item, key);
        } else if (choice == DialogChoice::cancel) {
            co_await downloads->deleteDownload(key);
            if (self.alive() && m_screen.isMounted())
                m_screen.environment().showSnackBar(t->downloadDeleted(), SnackBarType::success);
        }
        co_return;
    }
    // These are the two states that downloadButtonLook draws as a sync button, so the press opens
    // the rule menu there.
    if ((status == DownloadStatus::partial || status == DownloadStatus::completed) && downloads->hasSyncRule(ruleKey)) {
        co_await showSyncRuleActions(item, key, ruleKey);
        co_return;
    }
    if (status == DownloadStatus::partial) {
        if (!client)
            co_return;
        // No version means that none was chosen, and nothing is queued.
        const std::optional<DownloadVersionConfig> version = co_await resolveDownloadVersion(item, client);
        if (!version || !self.alive() || !m_screen.isMounted())
            co_return;
        const int count = co_await downloads->queueMissingEpisodes(item, client, *version);
        if (self.alive() && m_screen.isMounted()) {
            // The count is the number of newly queued episodes: 0 reports that everything is
            // already there, 3 reports three queued.
            m_screen.environment().showSnackBar(count < 1 ? t->allEpisodesAlreadyDownloaded()
                                                          : t->episodesQueued({.count = count}),
                                                SnackBarType::info);
        }
        co_return;
    }
    try {
        if (status == DownloadStatus::completed && !item.isShow() && !item.isSeason()) {
            co_await confirmAndDelete(item, key);
            co_return;
        }
        if (!client)
            co_return;
        // Left empty for an item that has no download yet, since there is nothing to delete.
        std::function<QCoro::Task<void>()> onDelete;
        if (status == DownloadStatus::completed)
            onDelete = [state = QPointer<MediaDetailDownloadAction>(this), item, key] {
                return deleteAfterConfirm(state, item, key);
            };
        const std::optional<QString> message =
                co_await m_screen.environment().showDownloadOptionsAndQueue(item, client, onDelete);
        if (message && self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(*message, SnackBarType::success);
    } catch (const CellularDownloadBlockedException &) {
        if (self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(texts.settings()->cellularDownloadBlocked(), SnackBarType::error);
    }
}

// The version is settled and the connection tested before anything is deleted, so giving up at
// either point keeps the old download.
QCoro::Task<void> MediaDetailDownloadAction::retryDownload(MediaItem item, QString downloadKey)
{
    // Once the old download is gone the new one is queued, even when the
    // screen closes meanwhile: the environment stays for this task.
    const std::shared_ptr<MediaDetailScreenEnvironment> env = m_screen.sharedEnvironment();
    DownloadProviderActions *downloads = env->downloads();
    const std::shared_ptr<MediaServerClient> client = m_screen.getServerBoundMediaClient();
    if (!downloads || !client)
        co_return;
    const LifeGuard::Token self = m_life.token();
    const i18n::Translations &texts = m_screen.environment().texts();
    const std::optional<DownloadVersionConfig> version = co_await resolveDownloadVersion(item, client);
    if (!version || !self.alive() || !m_screen.isMounted())
        co_return;
    // The old download goes only once the new request can go.
    try {
        downloads->ensureQueueAllowed();
    } catch (const CellularDownloadBlockedException &) {
        // C++ allows no co_await inside a handler, so only plain calls can stand here.
        m_screen.environment().showSnackBar(texts.settings()->cellularDownloadBlocked(), SnackBarType::error);
        co_return;
    }
    // From here the work no longer depends on this object: replaceDownload holds the environment,
    // the client and copies of the rest. Only the message below needs the screen.
    const bool queued = co_await replaceDownload(env, downloadKey, item, client, *version);
    if (!self.alive() || !m_screen.isMounted())
        co_return;
    if (queued)
        env->showSnackBar(env->texts().downloads()->downloadQueued(), SnackBarType::success);
    else
        env->showSnackBar(env->texts().settings()->cellularDownloadBlocked(), SnackBarType::error);
}

// The versions in the screen's full metadata go along as a fallback. The list stays empty while
// that metadata is not loaded or names no versions.
QCoro::Task<std::optional<DownloadVersionConfig>>
MediaDetailDownloadAction::resolveDownloadVersion(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    QList<MediaVersion> fallback;
    const std::optional<MediaItem> &full = m_screen.item()->fullMetadata();
    if (full && full->mediaVersions())
        fallback = *full->mediaVersions();
    co_return co_await m_screen.environment().resolveDownloadVersion(std::move(item), std::move(client),
                                                                     std::move(fallback));
}

// The rule is looked up again because it may have gone since the caller tested it. Its summary is
// read before the picker opens, so the edit dialog starts from the count of that moment.
QCoro::Task<void> MediaDetailDownloadAction::showSyncRuleActions(MediaItem item, QString downloadKey, QString ruleKey)
{
    DownloadProviderActions *downloads = m_screen.environment().downloads();
    if (!downloads || !downloads->hasSyncRule(ruleKey))
        co_return;
    const std::optional<SyncRuleSummary> rule = downloads->syncRule(ruleKey);
    const LifeGuard::Token self = m_life.token();
    const auto *t = m_screen.environment().texts().downloads();
    // The picker answers with a position in this list, which is cast to SyncRuleAction below. The
    // order must therefore match that enum.
    QList<DetailPickerOption> options{{t->editSyncRule(), kEditIcon},
                                      {t->removeSyncRule(), kSyncDisabledIcon},
                                      {t->deleteDownload(), kDeleteIcon}};
    const std::optional<int> choice =
            co_await m_screen.environment().showOptionPicker(t->manageSyncRule(), std::move(options));
    if (!choice || !self.alive() || !m_screen.isMounted())
        co_return;
    const QString title = item.displayTitle();
    switch (SyncRuleAction(*choice)) {
    case SyncRuleAction::deleteAll: {
        const QString message = t->deleteConfirm({.title = title});
        const bool confirmed = co_await m_screen.environment().showDeleteConfirmation(t->deleteDownload(), message);
        if (!confirmed || !self.alive() || !m_screen.isMounted())
            co_return;
        // Passing the shared environment keeps it alive through both deletions, even if the page
        // closes after the first.
        co_await dropSyncRuleThenDownloads(m_screen.sharedEnvironment(), ruleKey, downloadKey);
        if (self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(t->downloadDeleted(), SnackBarType::success);
        co_return;
    }
    case SyncRuleAction::remove: {
        // The environment asks the question itself and returns the text to show. No text means
        // there is nothing to report.
        const std::optional<QString> message = co_await m_screen.environment().confirmAndRemoveSyncRule(title, ruleKey);
        if (message && self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(*message, SnackBarType::success);
        co_return;
    }
    case SyncRuleAction::edit: {
        // Empty when the rule has no summary or its summary has no count; editSyncRuleCount
        // accepts that.
        const std::optional<int> count = rule ? rule->episodeCount : std::nullopt;
        const bool updated = co_await m_screen.environment().editSyncRuleCount(count, title, ruleKey);
        if (updated && self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(t->syncRuleUpdated(), SnackBarType::success);
        co_return;
    }
    }
}

} // namespace zorvan
