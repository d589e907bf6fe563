/*
 * Pushes dialogs as routes on the navigator nearest the caller and hands back what they close
 * with. The file-based calls load a QML file and go through pushDialogFile to the component-based
 * pushScopedDialog, which sets the barrier flag and the pop guard; the show functions then wait on
 * the route's result. The state objects for loading dialogs and option pickers are handed to QML
 * as properties. Where a dialog can end in several ways, flags are set before the pop, so that the
 * handler of the route's end knows who closed it.
 */
#include "app/widgets/dialogs/dialogs.h"

#include "app/focus/focus_manager.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/theme/theme_log.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

DialogShellState::DialogShellState(QQuickItem *parent) : QQuickItem(parent) {}

void DialogShellState::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    Q_EMIT titleChanged();
}

// Finds the shell's route only while it is the top one, by comparing the top route's item with the
// shell. With another route above, the result is null, so close returns false and a barrier tap
// does nothing, and neither can pop that other route.
Route *DialogShellState::ownRoute() const
{
    Navigator *navigator = Navigator::of(const_cast<DialogShellState *>(this));
    Route *top = navigator ? navigator->currentRoute() : nullptr;
    return top && top->item() == this ? top : nullptr;
}

bool DialogShellState::close(const QVariant &result)
{
    Route *route = ownRoute();
    return route && route->navigator().pop(result);
}

void DialogShellState::barrierTapped()
{
    if (!m_barrierDismissible)
        return;
    if (Route *route = ownRoute())
        route->navigator().maybePop();
}

Navigator &dialogNavigatorFor(QQuickItem *context)
{
    // The context may be the navigator itself, which a search for the navigator above it need not
    // find.
    if (auto *navigator = qobject_cast<Navigator *>(context))
        return *navigator;
    Navigator *navigator = Navigator::of(context);
    if (!navigator)
        throw StateError(QStringLiteral("No navigator above the dialog's caller"));
    return *navigator;
}

QUrl widgetsFile(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/Zorvan/widgets/") + name);
}

Route *pushScopedDialog(QQuickItem *context, QQmlComponent &builder, QVariantMap properties,
                        ScopedDialogOptions options)
{
    Navigator &navigator = dialogNavigatorFor(context);
    // Overwrites a barrierDismissible entry the caller may have put in the map; the options
    // decide.
    properties.insert(QStringLiteral("barrierDismissible"), options.barrierDismissible);
    Route *route = navigator.pushComponent(&builder, properties, Route::Kind::dialog);
    if (!route)
        throw StateError(QStringLiteral("The dialog could not be made: ") + builder.errorString());
    // A guard that answers false refuses the pop, so Back cannot close the dialog.
    if (options.refusePop)
        route->addPopGuard([] { return false; });
    return route;
}

QCoro::Task<QVariant> showScopedDialog(QQuickItem *context, QQmlComponent &builder, QVariantMap properties,
                                       ScopedDialogOptions options)
{
    Route *route = pushScopedDialog(context, builder, std::move(properties), options);
    // The future is taken before the wait and the route pointer is not used after it, as the route
    // may be gone once the result arrives.
    const SharedFuture<QVariant> result = route->result();
    co_return co_await result;
}

namespace {

QQmlEngine &engineOf(QQuickItem *context)
{
    // An item created from C++ can have no QML engine of its own, so the navigator's engine is the
    // second choice; dialogNavigatorFor throws when there is no navigator either.
    QQmlEngine *engine = qmlEngine(context);
    if (!engine)
        engine = qmlEngine(&dialogNavigatorFor(context));
    if (!engine)
        throw StateError(QStringLiteral("The dialog's caller is not part of a QML scene"));
    return *engine;
}

Route *pushDialogFile(QQuickItem *context, const QUrl &dialog, QVariantMap properties, ScopedDialogOptions options)
{
    // This component lives only for this call. That is enough because the dialog is built while it
    // is pushed; a later use of the component by the route would find it destroyed.
    QQmlComponent component(&engineOf(context), dialog);
    if (component.isError())
        throw StateError(QStringLiteral("The dialog could not be loaded: ") + component.errorString());
    return pushScopedDialog(context, component, std::move(properties), options);
}

QCoro::Task<void> showNotice(QQuickItem *context, const i18n::Translations &texts, const QString &title,
                             const QString &body)
{
    // title, body and texts are references and are read only here, before the first suspension. A
    // QCoro task starts running when it is called, so the callers below can pass temporaries and
    // return the task without awaiting it. Reading these references after the co_await would break
    // that.
    const QVariantMap properties{{QStringLiteral("title"), title},
                                 {QStringLiteral("body"), body},
                                 {QStringLiteral("closeText"), texts.common()->close()}};
    const ScopedDialogOptions options{.barrierDismissible = false};
    co_await showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/NoticeDialog.qml")), properties, options);
}

} // namespace

Route *pushScopedDialog(QQuickItem *context, const QUrl &dialog, QVariantMap properties, ScopedDialogOptions options)
{
    return pushDialogFile(context, dialog, std::move(properties), options);
}

QCoro::Task<QVariant> showScopedDialog(QQuickItem *context, const QUrl &dialog, QVariantMap properties,
                                       ScopedDialogOptions options)
{
    Route *route = pushDialogFile(context, dialog, std::move(properties), options);
    const SharedFuture<QVariant> result = route->result();
    co_return co_await result;
}

QCoro::Task<bool> showConfirmDialog(QQuickItem *context, const i18n::Translations &texts, ConfirmDialogRequest request)
{
    // A missing cancel text becomes the common "cancel" text, and a missing warning is passed as
    // an empty string.
    const QVariantMap properties{
            {QStringLiteral("title"), request.title},
            {QStringLiteral("message"), request.message},
            {QStringLiteral("confirmText"), request.confirmText},
            {QStringLiteral("cancelText"), request.cancelText.value_or(texts.common()->cancel())},
            {QStringLiteral("isDestructive"), request.isDestructive},
            {QStringLiteral("warning"), request.warning.value_or(QString())},
    };
    const QVariant answer =
            co_await showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/ConfirmDialog.qml")), properties);
    // A dismissal (barrier, Back) is a refusal.
    co_return answer.typeId() == QMetaType::Bool &&answer.toBool();
}

QCoro::Task<bool> showDeleteConfirmation(QQuickItem *context, const i18n::Translations &texts,
                                         DeleteConfirmationRequest request)
{
    // Only the confirm text has a default here; the cancel text stays unset, so showConfirmDialog
    // fills it in.
    ConfirmDialogRequest confirm{.title = std::move(request.title),
                                 .message = std::move(request.message),
                                 .confirmText = request.confirmText.value_or(texts.common()->delete_()),
                                 .isDestructive = true,
                                 .warning = std::move(request.warning)};
    co_return co_await showConfirmDialog(context, texts, std::move(confirm));
}

QCoro::Task<void> showServerBusyDialog(QQuickItem *context, const i18n::Translations &texts)
{
    return showNotice(context, texts, texts.messages()->serverBusyTitle(), texts.messages()->serverBusyBody());
}

QCoro::Task<void> showServerLimitDialog(QQuickItem *context, const i18n::Translations &texts)
{
    return showNotice(context, texts, texts.messages()->serverLimitTitle(), texts.messages()->serverLimitBody());
}

QCoro::Task<void> showMediaUnreadableDialog(QQuickItem *context, const i18n::Translations &texts)
{
    return showNotice(context, texts, texts.messages()->mediaUnreadableTitle(),
                      texts.messages()->mediaUnreadableBody());
}

void showLoadingDialog(QQuickItem *context)
{
    // Returns as soon as the dialog is pushed and drops the route, so the caller gets no handle;
    // barrier taps and Back leave the dialog open.
    pushDialogFile(context, widgetsFile(QStringLiteral("dialogs/LoadingDialog.qml")), {},
                   ScopedDialogOptions{.barrierDismissible = false, .refusePop = true});
}

QPointer<CancellableLoadingDialog> CancellableLoadingDialog::show(QQuickItem *context, const i18n::Translations &texts,
                                                                  const QString &title, std::function<void()> onCancel)
{
    // Held by the unique_ptr until the push has succeeded, so a push that throws frees the object
    // together with its callback.
    std::unique_ptr<CancellableLoadingDialog> dialog(
            new CancellableLoadingDialog(texts.common()->cancel(), std::move(onCancel)));
    const QVariantMap properties{{QStringLiteral("title"), title},
                                 {QStringLiteral("loading"), QVariant::fromValue<QObject *>(dialog.get())}};
    Route *route = pushDialogFile(context, widgetsFile(QStringLiteral("dialogs/CancellableLoadingDialog.qml")),
                                  properties, ScopedDialogOptions{.barrierDismissible = true});
    // From here the dialog's item owns the object, which is why callers get a QPointer that turns
    // null when the dialog goes.
    CancellableLoadingDialog *owned = dialog.release();
    owned->setParent(route->item());
    owned->m_route = route;
    QPointer<CancellableLoadingDialog> self(owned);
    // Back and the barrier ask for a pop: refused, and the dialog cancels and
    // closes itself in the next turn instead.
    route->addPopGuard([self] {
        // The guard belongs to the route and can run after the object has gone, hence the
        // QPointer. A pop the object started itself is let through by m_dismissing; without that
        // the dialog would refuse its own closing.
        if (!self || self->m_dismissing)
            return true;
        // The object can be deleted before the next turn comes, so it is checked again there.
        runInNextTurn([self] {
            if (self)
                self->cancelAndDismiss();
        });
        return false;
    });
    // With owned as the context object, the connection ends when it is destroyed, so the plain
    // pointer in the lambda is not used after that.
    QObject::connect(route, &Route::popped, owned, [owned] { owned->routeEnded(); });
    return self;
}

CancellableLoadingDialog::CancellableLoadingDialog(QString cancelText, std::function<void()> onCancel)
    : m_cancelText(std::move(cancelText)), m_onCancel(std::move(onCancel))
{}

void CancellableLoadingDialog::cancelAndDismiss()
{
    if (m_cancelled)
        return;
    // Set before the callback and the pop: a callback that cancels again returns at once, and
    // routeEnded, reached through the pop, does not call m_onCancel a second time. Work that has
    // already finished is not cancelled, but the dialog still closes.
    m_cancelled = true;
    if (!m_finished && m_onCancel)
        m_onCancel();
    // Pops only while this dialog is the top route, as pop would otherwise remove whatever was
    // opened above it.
    if (m_route && m_route->isCurrent()) {
        m_dismissing = true;
        m_route->navigator().pop();
    }
}

void CancellableLoadingDialog::finish()
{
    // Has to come before the pop, whose popped signal runs routeEnded; otherwise finished work
    // would be reported as cancelled.
    m_finished = true;
    if (m_route && m_route->isCurrent()) {
        m_dismissing = true;
        m_route->navigator().pop();
    }
}

void CancellableLoadingDialog::routeEnded()
{
    // Removed by any means: unfinished work is cancelled (once).
    if (m_cancelled || m_finished)
        return;
    m_cancelled = true;
    if (m_onCancel)
        m_onCancel();
}

namespace {

// QObject keeps its question of whether a signal has a receiver to itself and
// its subclasses; a subclass may hand out a pointer to it.
struct SignalConnectionQuery : QObject
{
    // The pointer is named through the subclass to pass the access check, but its type is a member
    // pointer of QObject, where the method is declared. That lets it be applied to any QObject, as
    // componentComplete does with its target.
    static auto method() { return &SignalConnectionQuery::isSignalConnected; }
};

} // namespace

// Looks once, when the QML object is complete, whether the target's signal has a receiver; a
// connection made later is not noticed by this check. No target, or no signal of that name, counts
// as not connected.
void SignalHandlerProbe::componentComplete()
{
    bool connected = false;
    if (m_target) {
        const QMetaObject *meta = m_target->metaObject();
        for (int i = 0; i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            // Signals are matched by name alone, inherited ones included, and the search ends at
            // the first match; for an overloaded signal only the overload with the lowest index is
            // asked.
            if (method.methodType() == QMetaMethod::Signal && method.name() == m_signalName.toLatin1()) {
                connected = (m_target.data()->*SignalConnectionQuery::method())(method);
                break;
            }
        }
    }
    if (connected == m_connected)
        return;
    m_connected = connected;
    Q_EMIT changed();
}

OptionPickerState::OptionPickerState(OptionPickerRequest request, bool keyboardMode, QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_keyboardMode(keyboardMode),
      m_toggleValue(m_request.toggle && m_request.toggle->initialValue)
{}

int OptionPickerState::currentIndex() const
{
    // An index outside the options counts as none: with three options, 2 is kept, while 3 and -4
    // both give -1.
    const std::optional<int> &current = m_request.currentIndex;
    return current && *current >= 0 && *current < m_request.options.size() ? *current : -1;
}

int OptionPickerState::focusIndex() const
{
    if (!m_keyboardMode || m_request.options.isEmpty())
        return -1;
    // In keyboard mode some row must take the focus, so with no current option the first one does;
    // max(-1, 0) is 0. With a pointer or an empty list the answer is -1, for no row.
    return std::max(currentIndex(), 0);
}

QVariantList OptionPickerState::options() const
{
    QVariantList list;
    for (const DialogOption &option : m_request.options)
        list.push_back(QVariantMap{{QStringLiteral("icon"), option.icon}, {QStringLiteral("label"), option.label}});
    return list;
}

namespace {

// Closes `shell`, if it is still open, with what `onBeforeClose` answers for
// `value`; needs nothing of the picker.
QCoro::Task<void> closeOptionPickerAfter(QPointer<DialogShellState> shell,
                                         std::function<QCoro::Task<QVariant>(QVariant)> onBeforeClose, QVariant value)
{
    // The arguments are passed by value and live in the coroutine's frame, so the handler may run
    // on after the dialog and its picker have gone; the QPointer then leaves nothing to close.
    const QVariant answer = co_await onBeforeClose(value);
    if (shell)
        shell->close(answer);
}

} // namespace

void OptionPickerState::flipToggle()
{
    if (!m_request.toggle)
        return;
    // The new value is stored and signalled before onChanged runs, so the callback finds the
    // picker already up to date.
    m_toggleValue = !m_toggleValue;
    Q_EMIT toggleValueChanged();
    if (m_request.toggle->onChanged)
        m_request.toggle->onChanged(m_toggleValue);
}

void OptionPickerState::choose(int index, DialogShellState *shell)
{
    // A bad index or a missing shell is ignored and the dialog stays open.
    if (index < 0 || index >= m_request.options.size() || !shell)
        return;
    const QVariant value = m_request.options.at(index).value;
    if (!m_request.onBeforeClose) {
        shell->close(value);
        return;
    }
    // Started without waiting for it: the dialog stays open until the handler answers, and closes
    // with that answer instead of the option's value.
    runDetached(closeOptionPickerAfter(QPointer<DialogShellState>(shell), m_request.onBeforeClose, value),
                QStringLiteral("Option picker close handler failed"));
}

QCoro::Task<QVariant> showOptionPickerDialog(QQuickItem *context, OptionPickerRequest request)
{
    // A null context or one outside a window counts as pointer mode, so no row gets the initial
    // focus.
    FocusManager *manager = context && context->window() ? FocusManager::of(*context->window()) : nullptr;
    const bool keyboardMode = manager && manager->inputMode().isKeyboardMode();
    // Copied first, because the request is moved into the picker on the next line.
    const QString title = request.title;
    auto picker = std::make_unique<OptionPickerState>(std::move(request), keyboardMode);
    const QVariantMap properties{{QStringLiteral("title"), title},
                                 {QStringLiteral("picker"), QVariant::fromValue<QObject *>(picker.get())}};
    Route *route =
            pushDialogFile(context, widgetsFile(QStringLiteral("dialogs/OptionPickerDialog.qml")), properties, {});
    // The picker now belongs to the dialog's item and lives as long as it; before this a failed
    // push would free it.
    picker.release()->setParent(route->item());
    const SharedFuture<QVariant> result = route->result();
    co_return co_await result;
}

// What one shown dialog shares between its controller, the handler of its route's end and a
// dismiss that is waiting. The route is a QPointer, since the navigator may end it first.
struct ScopedLoadingDialogController::State
{
    bool showing = false;
    Promise<void> shown;
    QPointer<Route> route;
    std::function<void()> onDisposed;
};

ScopedLoadingDialogController::~ScopedLoadingDialogController() = default;

bool ScopedLoadingDialogController::isShowing() const
{
    return m_state && m_state->showing;
}

void ScopedLoadingDialogController::show(QQuickItem *context, QQmlComponent *builder, std::function<void()> onDisposed)
{
    // Each show gets a state of its own, so the end of an earlier dialog cannot clear the flag of
    // the new one.
    auto state = std::make_shared<State>();
    state->showing = true;
    state->onDisposed = std::move(onDisposed);
    m_state = state;
    QVariantMap properties;
    if (builder)
        properties.insert(QStringLiteral("contentComponent"), QVariant::fromValue<QObject *>(builder));
    Route *route = pushDialogFile(context, widgetsFile(QStringLiteral("dialogs/LoadingDialog.qml")), properties,
                                  ScopedDialogOptions{.barrierDismissible = false, .refusePop = true});
    state->route = route;
    // The dialog is built as it is pushed.
    state->shown.setValue();
    // The handler holds the state weakly, so the connection does not keep it alive. Once the
    // controller and any waiting dismiss have let go of it, the end of the route does nothing, and
    // onDisposed is not called.
    std::weak_ptr<State> weak = state;
    QObject::connect(route, &Route::popped, route, [weak] {
        const std::shared_ptr<State> ended = weak.lock();
        if (!ended)
            return;
        // Cleared before onDisposed, so a callback that asks isShowing gets false.
        ended->showing = false;
        ended->shown.setValue();
        if (ended->onDisposed)
            ended->onDisposed();
    });
}

QCoro::Task<void> ScopedLoadingDialogController::dismiss()
{
    // A copy of the pointer keeps the state alive across the wait, even if the controller is
    // destroyed or shows another dialog meanwhile; after the wait only this copy is used.
    const std::shared_ptr<State> state = m_state;
    if (!state || !state->showing)
        co_return;
    const SharedFuture<void> shown = state->shown.future();
    co_await shown;
    // Asked again because the dialog may have ended during the wait.
    if (!state->showing)
        co_return;
    // Never pops another route: one opened above the dialog stays, and so does the dialog.
    if (state->route && state->route->isCurrent())
        state->route->navigator().pop();
    state->showing = false;
}

} // namespace zorvan
