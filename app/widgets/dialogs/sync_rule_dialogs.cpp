/*
 * Runs the dialogs through which a user edits or removes a sync rule, and hands the answers to the
 * sync rule service of the downloads. manageSyncRule looks the rule up and branches on its target
 * type: collections and playlists go to the filter picker, other rules to the count dialog, where
 * an entered 0 leads on to removal. Removal asks first, deletes second, and turns a failure into a
 * snack bar and an empty result. The host can be unmounted while a coroutine waits, so isMounted
 * is asked again after a wait before the host shows more.
 */
#include "app/widgets/dialogs/sync_rule_dialogs.h"

#include "app/downloads/services/sync_rules_log.h"
#include "app/i18n/translations.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

// The match is exact and case-sensitive. A target type other than these two, even an unknown one,
// counts as a rule edited by its count.
bool isListSyncRule(const db::SyncRuleItem &rule)
{
    return rule.targetType == QStringLiteral("collection") || rule.targetType == QStringLiteral("playlist");
}

std::optional<QString> validateEpisodeCountInput(const i18n::Translations &texts, const QString &text, bool allowZero)
{
    bool ok = false;
    const qlonglong value = text.toLongLong(&ok);
    // "12" passes; "", "abc", "2.5" and "-3" are refused either way; "0" passes only with
    // allowZero, which editSyncRuleCount sets because 0 means removal there.
    if (!ok || value < 0 || (value == 0 && !allowZero))
        return texts.downloads()->invalidEpisodeCount();
    return std::nullopt;
}

// The values come from the caller, so the picker can answer in the caller's own terms:
// editSyncRuleFilter passes the very strings it later compares and stores.
QList<DialogOption> syncRuleFilterOptions(const i18n::Translations &texts, const QVariant &all,
                                          const QVariant &unwatched)
{
    const auto *t = texts.downloads();
    return {{sync_rule_icons::download, t->allEpisodes(), all},
            {sync_rule_icons::visibilityOff, t->unwatchedOnly(), unwatched}};
}

QCoro::Task<std::optional<int>> showEpisodeCountDialog(DownloadDialogHost &host, QString title, QString hintText,
                                                       bool allowZero)
{
    const i18n::Translations &texts = host.texts();
    TextInputDialogRequest request{.title = title.isEmpty() ? texts.downloads()->howManyEpisodes() : title,
                                   .labelText = QString(),
                                   .hintText = hintText,
                                   .confirmText = texts.common()->ok(),
                                   .validator = [&texts, allowZero](const QString &text) {
                                       // The validator holds the texts by reference, so they must
                                       // last as long as the dialog can call it.
                                       return validateEpisodeCountInput(texts, text, allowZero);
                                   }};
    const std::optional<QString> entered = co_await host.showTextInput(std::move(request));
    if (!entered)
        co_return std::nullopt;
    bool ok = false;
    // The validator parses 64 bits but the result is an int, so the conversion is checked again;
    // text that does not fit ends as none, like a cancel.
    const int value = entered->toInt(&ok);
    if (!ok)
        co_return std::nullopt;
    co_return value;
}

QString syncRuleRemovalMessage(const i18n::Translations &texts, SyncRuleRemovalResult result)
{
    return result == SyncRuleRemovalResult::ruleAndDownloads ? texts.downloads()->syncRuleAndDownloadsRemoved()
                                                             : texts.downloads()->syncRuleRemoved();
}

QCoro::Task<std::optional<SyncRuleRemovalResult>> confirmAndRemoveSyncRule(DownloadDialogHost &host, QString title,
                                                                           DownloadRequests &downloads, QString ruleKey)
{
    // The rule is read before anything is asked, because its kind decides which question is shown.
    const std::optional<db::SyncRuleItem> rule = downloads.syncRules().syncRule(ruleKey);
    if (!rule)
        co_return std::nullopt;
    const auto *t = host.texts().downloads();
    bool withDownloads = false;
    if (isListSyncRule(*rule)) {
        // The answer has three states: none is a cancel, false removes the rule alone, true
        // removes its downloads too. It must not be tested as a plain bool.
        const std::optional<bool> answer = co_await host.showListSyncRuleRemoval(title);
        if (!answer || !host.isMounted())
            co_return std::nullopt;
        withDownloads = *answer;
    } else {
        // A show or season rule gets a plain yes or no; withDownloads stays false, so
        // deleteSyncRule is the call made for it.
        ConfirmDialogRequest request{.title = t->removeSyncRule(),
                                     .message = t->removeSyncRuleConfirm({.title = title}),
                                     .confirmText = t->removeSyncRule()};
        const bool confirmed = co_await host.showConfirm(std::move(request));
        if (!confirmed || !host.isMounted())
            co_return std::nullopt;
    }
    // Success returns from inside the try block. Each handler falls through to the empty result at
    // the end, so a caller can't tell a failure from a cancel and need not report it again.
    try {
        if (withDownloads) {
            co_await downloads.syncRules().deleteSyncRuleAndDownloads(ruleKey, downloads.servers());
            co_return SyncRuleRemovalResult::ruleAndDownloads;
        }
        co_await downloads.syncRules().deleteSyncRule(ruleKey);
        co_return SyncRuleRemovalResult::ruleOnly;
    } catch (const SyncRuleCleanupBusyException &) {
        // The two expected refusals have their own wording and are not logged here; they must stay
        // ahead of the catch-all, which would otherwise take them.
        if (host.isMounted())
            host.showErrorSnackBar(t->syncRuleCleanupBusy());
    } catch (const SyncRuleCleanupUnavailableException &) {
        if (host.isMounted())
            host.showErrorSnackBar(t->syncRuleCleanupUnavailable());
    } catch (...) {
        // One captured exception feeds both outputs: the log gets errorText, the user the
        // display-safe form.
        const std::exception_ptr failure = std::current_exception();
        appLogger(lcSyncRules()).error(QStringLiteral("Failed to remove sync rule"), errorText(failure));
        if (host.isMounted())
            host.showErrorSnackBar(host.texts().messages()->errorLoading({.error = displaySafeErrorText(failure)}));
    }
    co_return std::nullopt;
}

QCoro::Task<void> removeSyncRuleAndSnack(DownloadDialogHost &host, QString title, DownloadRequests &downloads,
                                         QString ruleKey)
{
    const std::optional<SyncRuleRemovalResult> result =
            co_await confirmAndRemoveSyncRule(host, std::move(title), downloads, std::move(ruleKey));
    // An empty result stays silent here, since a failure has already been told and a cancel needs
    // no message.
    if (result && host.isMounted())
        host.showSuccessSnackBar(syncRuleRemovalMessage(host.texts(), *result));
}

QCoro::Task<bool> editSyncRuleCount(DownloadDialogHost &host, int currentCount, QString displayTitle,
                                    DownloadRequests &downloads, QString ruleKey)
{
    // The current count is passed as the hint, not as the field's initial text. With a count of 5,
    // entering 8 stores 8 and gives true; entering 0 asks for removal and gives false.
    const std::optional<int> count = co_await showEpisodeCountDialog(host, host.texts().downloads()->editEpisodeCount(),
                                                                     QString::number(currentCount), true);
    if (!count || !host.isMounted())
        co_return false;
    if (*count != 0) {
        co_await downloads.syncRules().updateSyncRuleCount(ruleKey, *count);
        co_return true;
    }
    const std::optional<SyncRuleRemovalResult> removed =
            co_await confirmAndRemoveSyncRule(host, displayTitle, downloads, ruleKey);
    if (removed && host.isMounted())
        host.showSuccessSnackBar(syncRuleRemovalMessage(host.texts(), *removed));
    // False even after a removal, so that manageSyncRule does not add its "updated" message to the
    // removal message shown above.
    co_return false;
}

QCoro::Task<bool> editSyncRuleFilter(DownloadDialogHost &host, QString currentFilter, DownloadRequests &downloads,
                                     QString ruleKey)
{
    const QString all = QStringLiteral("all");
    const QString unwatched = QStringLiteral("unwatched");
    OptionPickerRequest request{.title = host.texts().downloads()->editSyncFilter(),
                                .options = syncRuleFilterOptions(host.texts(), QVariant(all), QVariant(unwatched))};
    const QVariant picked = co_await host.showOptionPicker(std::move(request));
    // A picker closed without a choice answers an invalid or null variant; this has to be tested
    // before toString, which would turn it into an empty filter.
    if (!picked.isValid() || picked.isNull() || !host.isMounted())
        co_return false;
    const QString filter = picked.toString();
    // Picking the filter already in force writes nothing and counts as no change, so no "updated"
    // message follows.
    if (filter == currentFilter)
        co_return false;
    co_await downloads.syncRules().updateSyncRuleFilter(ruleKey, filter);
    co_return true;
}

QCoro::Task<void> manageSyncRule(DownloadDialogHost &host, DownloadRequests &downloads, QString ruleKey,
                                 std::optional<QString> displayTitle)
{
    const std::optional<db::SyncRuleItem> rule = downloads.syncRules().syncRule(ruleKey);
    if (!rule)
        co_return;
    bool changed = false;
    // Each editor returns true only after it has stored a new value. Without a display title, the
    // count path names the rule by its rating key.
    if (isListSyncRule(*rule))
        changed = co_await editSyncRuleFilter(host, rule->downloadFilter, downloads, ruleKey);
    else
        changed = co_await editSyncRuleCount(host, int(rule->episodeCount), displayTitle.value_or(rule->ratingKey),
                                             downloads, ruleKey);
    if (changed && host.isMounted())
        host.showSuccessSnackBar(host.texts().downloads()->syncRuleUpdated());
}

} // namespace zorvan
