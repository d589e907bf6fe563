#pragma once

#include "app/widgets/dialogs/download_options_dialogs.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

// The dialogs and actions every screen manages a sync rule with: edit its
// count or filter, remove it (a collection or playlist rule with its
// downloads, if the user asks).
namespace zorvan {

ZORVAN_ENUM(SyncRuleRemovalResult, ruleOnly, ruleAndDownloads)

// Glyphs of the filter options (rounded icon font).
namespace sync_rule_icons {
inline constexpr int download = 0xF090;
inline constexpr int visibilityOff = 0xE8F5;
} // namespace sync_rule_icons

// Whether a rule follows a collection or playlist (edited by its filter)
// rather than a show or season (edited by its count).
bool isListSyncRule(const db::SyncRuleItem &rule);

// "Enter a valid episode count." for text that is no whole number, is
// negative, or is 0 when zero is not allowed; none for a valid count.
std::optional<QString> validateEpisodeCountInput(const i18n::Translations &texts, const QString &text, bool allowZero);

// The two filter options, "All episodes" then "Unwatched only", with the
// values meaning all and unwatched.
QList<DialogOption> syncRuleFilterOptions(const i18n::Translations &texts, const QVariant &all,
                                          const QVariant &unwatched);

// The episode count dialog (digits only); none when cancelled or no number.
// `title` is "How many episodes?" when empty.
QCoro::Task<std::optional<int>> showEpisodeCountDialog(DownloadDialogHost &host, QString title = {},
                                                       QString hintText = {}, bool allowZero = false);

// "Sync rule removed", or "Sync rule and associated downloads removed".
QString syncRuleRemovalMessage(const i18n::Translations &texts, SyncRuleRemovalResult result);

// Asks, then removes the rule under `ruleKey` (a list rule with its
// downloads when the user switches that on); none when there is no such
// rule, the user cancelled, or the removal failed (told in a snack bar).
QCoro::Task<std::optional<SyncRuleRemovalResult>>
confirmAndRemoveSyncRule(DownloadDialogHost &host, QString title, DownloadRequests &downloads, QString ruleKey);
// The same, with the outcome in a success snack bar.
QCoro::Task<void> removeSyncRuleAndSnack(DownloadDialogHost &host, QString title, DownloadRequests &downloads,
                                         QString ruleKey);

// The count dialog of a show or season rule: a new count is stored, 0 offers
// to remove the rule. True when a count was stored.
QCoro::Task<bool> editSyncRuleCount(DownloadDialogHost &host, int currentCount, QString displayTitle,
                                    DownloadRequests &downloads, QString ruleKey);
// The filter picker of a list rule; true when the filter was changed.
QCoro::Task<bool> editSyncRuleFilter(DownloadDialogHost &host, QString currentFilter, DownloadRequests &downloads,
                                     QString ruleKey);
// Edits the rule by its kind and says "Sync rule updated" when it changed.
QCoro::Task<void> manageSyncRule(DownloadDialogHost &host, DownloadRequests &downloads, QString ruleKey,
                                 std::optional<QString> displayTitle = std::nullopt);

} // namespace zorvan
