/*
 * Runs a dialog that edits one stored relay address. Save turns the field's text into a verdict
 * first and writes only if it is accepted; reset skips the verdict, and both end in the same store
 * step, which closes the dialog after a successful write. The button entry points start these
 * coroutines detached, so the dialog may vanish during a write, which is why the shell is held
 * weakly and the wait is guarded.
 */
#include "app/screens/settings/relay_url_dialog.h"

#include "app/navigation/navigator.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/async/without_result.h"
#include "app/utils/logging/app_logger.h"
#include "app/watch_together/watch_together_relay_endpoint.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QUrl>

namespace zorvan {

namespace {

const QUrl kDialogFile(QStringLiteral("qrc:/Zorvan/screens/settings/RelayUrlDialog.qml"));

} // namespace

// The order of the members matters: the controller's text is read through m_settings, and
// m_lastText copies the controller, so the first caret move is not taken for an edit.
RelayUrlDialogState::RelayUrlDialogState(std::shared_ptr<SettingsService> settings, const i18n::Translations &texts,
                                         QObject *parent)
    : QObject(parent),
      m_settings(std::move(settings)),
      m_texts(texts),
      m_controller(m_settings ? SettingsCatalogue::customRelayUrl.readFrom(*m_settings).value_or(QString())
                              : QString()),
      m_lastText(m_controller.text())
{
    connect(&m_controller, &TextEditingController::valueChanged, this, [this] {
        // A caret move is no edit.
        if (m_controller.text() == m_lastText)
            return;
        m_lastText = m_controller.text();
        setInvalid(false);
    });
}

// Blank text such as "   " is accepted with nothing to store, which removes the key; refused text
// returns the default value, whose `accepted` is false.
RelayUrlDialogState::SaveValue RelayUrlDialogState::saveValueFor(const QString &text)
{
    if (text.trimmed().isEmpty())
        return {.accepted = true, .stored = std::nullopt};
    const std::optional<WatchTogetherRelayEndpoint> endpoint = WatchTogetherRelayEndpoint::tryParseCustom(text);
    if (!endpoint)
        return {};
    return {.accepted = true, .stored = endpoint->canonicalBaseUrl()};
}

void RelayUrlDialogState::setInvalid(bool invalid)
{
    if (invalid == m_invalid)
        return;
    m_invalid = invalid;
    Q_EMIT invalidChanged();
}

void RelayUrlDialogState::save(DialogShellState *shell)
{
    runDetached(runSave(shell), QStringLiteral("Watch Together relay: saving failed"));
}

void RelayUrlDialogState::reset(DialogShellState *shell)
{
    runDetached(runReset(shell), QStringLiteral("Watch Together relay: the reset failed"));
}

// The QPointer is taken by value, so the coroutine keeps its own copy, which turns null if the
// shell is destroyed during the wait.
QCoro::Task<bool> RelayUrlDialogState::runSave(QPointer<DialogShellState> shell)
{
    const SaveValue value = saveValueFor(m_controller.text());
    if (!value.accepted) {
        setInvalid(true);
        co_return false;
    }
    co_return co_await store(shell, value.stored);
}

QCoro::Task<bool> RelayUrlDialogState::runReset(QPointer<DialogShellState> shell)
{
    // Clearing comes before the write, so the field stays empty even if the write then fails.
    m_controller.clear();
    co_return co_await store(shell, std::nullopt);
}

QCoro::Task<bool> RelayUrlDialogState::store(QPointer<DialogShellState> shell, std::optional<QString> value)
{
    if (!m_settings)
        co_return false;
    // Take the token before the await, while the object surely exists.
    const LifeGuard::Token life = m_life.token();
    QCoro::Task<void> write = m_settings->write(SettingsCatalogue::customRelayUrl, std::move(value));
    const bool written = co_await life.guard(guardSettingsOperation(shell.data(), m_texts, std::move(write),
                                                                    QStringLiteral("Watch Together relay save")));
    // The shell is tested again because it may have gone during the write.
    if (written && shell)
        shell->close();
    co_return written;
}

QCoro::Task<void> showRelayUrlDialog(QQuickItem *context, std::shared_ptr<SettingsService> settings,
                                     const i18n::Translations &texts)
{
    // The unique_ptr frees the state if pushing the dialog throws; release() comes only once there
    // is an item to own it.
    auto state = std::make_unique<RelayUrlDialogState>(std::move(settings), texts);
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.get())}};
    Route *route = pushScopedDialog(context, kDialogFile, properties);
    // The dialog's item owns its state.
    state.release()->setParent(route->item());
    const SharedFuture<QVariant> result = route->result();
    co_await result;
}

void showRelayUrlDialog(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment)
{
    const TrackerScreensEnvironment *services = environment ? environment->services.get() : nullptr;
    std::shared_ptr<SettingsService> settings = services && services->settings ? services->settings() : nullptr;
    // A non-null `settings` implies that `services` is set, so this order of tests makes reading
    // services->texts valid.
    if (!from || !settings || !services->texts) {
        appLogger(lcSettings()).warning(QStringLiteral("Watch Together relay: no settings to show the dialog over"));
        return;
    }
    runDetached(showRelayUrlDialog(from, std::move(settings), services->texts()),
                QStringLiteral("Watch Together relay: the dialog failed"));
}

} // namespace zorvan
