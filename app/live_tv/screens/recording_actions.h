#pragma once

#include "app/live_tv/core/dvr_models.h"
#include "app/media/playback/live_tv_support.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class MediaServerClient;
class RecordOptionsSheetState;
class SettingsService;

// What the recording actions ask of the screen they run from: its texts,
// whether it is still shown, its snack bars and dialogs, the record options
// sheet and the settings (none before they are initialised).
class RecordingActionsHost
{
public:
    virtual ~RecordingActionsHost() = default;
    virtual const i18n::Translations &texts() const = 0;
    virtual bool isMounted() const = 0;
    virtual void showSnackBar(const QString &text, SnackBarType type) = 0;
    // Yes or no; a dismissal is a no.
    virtual QCoro::Task<bool> showConfirm(ConfirmDialogRequest request) = 0;
    // The chosen option's value, null when dismissed.
    virtual QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) = 0;
    // Shows the sheet over `sheet` (pushed onto an open sheet, else in a new
    // one) and completes with what it closed with; none when it was dismissed.
    virtual QCoro::Task<std::optional<RecordOutcome>> pushRecordOptions(RecordOptionsSheetState *sheet) = 0;
    virtual SettingsService *settings() const = 0;
};

// Records the programme: the server's proposed rules for its guid, chosen and
// set in the record options sheet; reported in a snack bar. None when the
// screen went away or the sheet was dismissed.
QCoro::Task<std::optional<RecordOutcome>>
recordProgram(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client, LiveTvProgram program);
// Edits the rule's preferences in the record options sheet.
QCoro::Task<std::optional<RecordOutcome>>
editRecordingRule(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client, MediaSubscription rule);
// Asks, then deletes the rule; true when it was deleted.
QCoro::Task<bool> confirmDeleteRule(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client,
                                    MediaSubscription rule);
// Asks, then cancels the recording job; true when it was cancelled.
QCoro::Task<bool> confirmCancelGrab(RecordingActionsHost &host, std::shared_ptr<MediaServerClient> client,
                                    MediaGrabOperation grab);

// The HTTP status of a server's refusal; none for other failures.
std::optional<int> httpStatusOf(const std::exception_ptr &error);

// The snack bar after a record (not `editing`) or an edit attempt, none for
// outcomes that need none.
std::optional<std::pair<QString, SnackBarType>>
recordOutcomeSnackBar(const i18n::Translations &texts, std::optional<RecordOutcome> outcome, bool editing);

// The host of a screen shown in Qt Quick: dialogs and sheets open from
// `context`, which counts as mounted while it is in a window.
class QuickRecordingActionsHost final : public RecordingActionsHost
{
public:
    QuickRecordingActionsHost(QQuickItem *context, const i18n::Translations &texts,
                              std::shared_ptr<SettingsService> settings);

    const i18n::Translations &texts() const override { return m_texts; }
    bool isMounted() const override;
    void showSnackBar(const QString &text, SnackBarType type) override;
    QCoro::Task<bool> showConfirm(ConfirmDialogRequest request) override;
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) override;
    QCoro::Task<std::optional<RecordOutcome>> pushRecordOptions(RecordOptionsSheetState *sheet) override;
    SettingsService *settings() const override { return m_settings.get(); }
    // Dialogs and sheets open from `context` from now on.
    void setContext(QQuickItem *context) { m_context = context; }

private:
    QPointer<QQuickItem> m_context;
    const i18n::Translations &m_texts;
    std::shared_ptr<SettingsService> m_settings;
};

} // namespace zorvan
