#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

class QQmlComponent;

namespace zorvan {

namespace i18n {
class Translations;
}

class Navigator;
class Route;

// The shell every modal dialog is drawn in (DialogShell.qml): the barrier, the
// panel with its title, content and actions. It closes its own route with a
// result; a barrier tap dismisses it (null) when `barrierDismissible`.
class DialogShellState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(bool barrierDismissible MEMBER m_barrierDismissible NOTIFY barrierDismissibleChanged)

public:
    explicit DialogShellState(QQuickItem *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    bool barrierDismissible() const { return m_barrierDismissible; }

    // Pops this dialog's route with `result` while it is the top route of its
    // navigator; false otherwise (it was closed already or another route is above).
    Q_INVOKABLE bool close(const QVariant &result = {});
    // A tap outside the panel.
    Q_INVOKABLE void barrierTapped();

Q_SIGNALS:
    void titleChanged();
    void barrierDismissibleChanged();

private:
    Route *ownRoute() const;
    QString m_title;
    bool m_barrierDismissible = true;
};

struct ScopedDialogOptions
{
    bool barrierDismissible = true;
    // Back and the barrier leave the dialog alone (the loading dialog).
    bool refusePop = false;
};

// The navigator a dialog opened from `context` goes on: the nearest one above
// it, never a farther one. Throws StateError when there is none.
Navigator &dialogNavigatorFor(QQuickItem *context);

// Shows `builder` (a component whose root is a DialogShell) as a dialog route
// on the navigator nearest to `context` with `properties` and waits for its
// result: what it closed with, null when dismissed.
QCoro::Task<QVariant> showScopedDialog(QQuickItem *context, QQmlComponent &builder, QVariantMap properties = {},
                                       ScopedDialogOptions options = {});
// The same for a dialog of this module by its file (`DialogShell.qml` ...).
QCoro::Task<QVariant> showScopedDialog(QQuickItem *context, const QUrl &dialog, QVariantMap properties = {},
                                       ScopedDialogOptions options = {});
// The route a dialog was pushed as, for code that follows it instead of waiting
// (or that parents the dialog's state to the route's item).
Route *pushScopedDialog(QQuickItem *context, QQmlComponent &builder, QVariantMap properties,
                        ScopedDialogOptions options);
Route *pushScopedDialog(QQuickItem *context, const QUrl &dialog, QVariantMap properties,
                        ScopedDialogOptions options = {});

// The URL of a dialog file of this module (qrc:/Zorvan/widgets/<name>).
QUrl widgetsFile(const QString &name);

struct ConfirmDialogRequest
{
    QString title;
    QString message;
    QString confirmText;
    std::optional<QString> cancelText; // "Cancel" when not given
    bool isDestructive = false;
    std::optional<QString> warning;
};

// Yes or no: the focus starts on Cancel; a dismissal is a no.
QCoro::Task<bool> showConfirmDialog(QQuickItem *context, const i18n::Translations &texts, ConfirmDialogRequest request);

struct DeleteConfirmationRequest
{
    QString title;
    QString message;
    std::optional<QString> confirmText; // "Delete" when not given
    std::optional<QString> warning;
};

// A destructive confirmation.
QCoro::Task<bool> showDeleteConfirmation(QQuickItem *context, const i18n::Translations &texts,
                                         DeleteConfirmationRequest request);

// The three playback-error notices: a title, a body and one Close button; taps
// outside them are ignored. Each completes when it is closed.
QCoro::Task<void> showServerBusyDialog(QQuickItem *context, const i18n::Translations &texts);
QCoro::Task<void> showServerLimitDialog(QQuickItem *context, const i18n::Translations &texts);
QCoro::Task<void> showMediaUnreadableDialog(QQuickItem *context, const i18n::Translations &texts);

// A blocking spinner nobody waits for: Back and the barrier leave it alone; the
// caller pops the navigator when its work ends.
void showLoadingDialog(QQuickItem *context);

// A loading dialog over work its caller can abort: a title, a spinner and a
// Cancel button. Cancel, Back or a barrier tap (a refused pop) cancel the work
// and close the dialog; the dialog going away by any other means before
// `finish` cancels the work too. Cancelling runs `onCancel` at most once and
// pops at most once, and only while the dialog is the current route. Made by
// `show`; it lives as long as its route, so callers keep it in a QPointer.
class CancellableLoadingDialog : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CancellableLoadingDialogState)
    QML_UNCREATABLE("made by CancellableLoadingDialog::show")
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)

public:
    static QPointer<CancellableLoadingDialog> show(QQuickItem *context, const i18n::Translations &texts,
                                                   const QString &title, std::function<void()> onCancel);

    QString cancelText() const { return m_cancelText; }
    bool isCancelled() const { return m_cancelled; }
    // Cancels the work unless it was cancelled or finished already, then pops
    // the dialog while it is the current route.
    Q_INVOKABLE void cancelAndDismiss();
    // The work is done: the dialog closes (while it is the current route) and
    // its going cancels nothing.
    void finish();

private:
    CancellableLoadingDialog(QString cancelText, std::function<void()> onCancel);
    void routeEnded();

    QString m_cancelText;
    std::function<void()> m_onCancel;
    QPointer<Route> m_route;
    bool m_cancelled = false;
    bool m_finished = false;
    bool m_dismissing = false;
};

// Whether a signal of `target` has a handler, read once the scene is complete
// (DialogActionButton is disabled without an `onPressed`).
class SignalHandlerProbe : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QObject *target MEMBER m_target NOTIFY changed)
    Q_PROPERTY(QString signalName MEMBER m_signalName NOTIFY changed)
    Q_PROPERTY(bool connected READ isConnected NOTIFY changed)

public:
    using QObject::QObject;
    bool isConnected() const { return m_connected; }
    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void changed();

private:
    QPointer<QObject> m_target;
    QString m_signalName;
    bool m_connected = false;
};

// One choice of the option picker. `icon` is a glyph code point, 0 for none.
struct DialogOption
{
    int icon = 0;
    QString label;
    QVariant value;
};

// A switch row above the options.
struct DialogToggle
{
    int icon = 0;
    QString label;
    std::function<void(bool)> onChanged;
    bool initialValue = false;
};

struct OptionPickerRequest
{
    QString title;
    QList<DialogOption> options;
    // Given the chosen value, answers what the dialog closes with.
    std::function<QCoro::Task<QVariant>(QVariant)> onBeforeClose;
    std::optional<DialogToggle> toggle;
    // A choice of one: every option shows a radio mark in place of its icon,
    // checked (and the row marked selected) for the option at this index;
    // an index outside the list checks none.
    std::optional<int> currentIndex;
};

// A list of options; the chosen one's value, or null when dismissed. In
// keyboard mode (read when called) the current option takes the focus, else
// the first; a pointer user gets no focused option.
QCoro::Task<QVariant> showOptionPickerDialog(QQuickItem *context, OptionPickerRequest request);

// The option picker's state: its options for the view, the choice and the
// toggle's callbacks.
class OptionPickerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showOptionPickerDialog")
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(bool hasToggle READ hasToggle CONSTANT)
    Q_PROPERTY(int toggleIcon READ toggleIcon CONSTANT)
    Q_PROPERTY(QString toggleLabel READ toggleLabel CONSTANT)
    Q_PROPERTY(bool toggleValue READ toggleValue NOTIFY toggleValueChanged)
    Q_PROPERTY(bool keyboardMode READ keyboardMode CONSTANT)
    // The rows show radio marks (the request has a current index).
    Q_PROPERTY(bool radioMarks READ radioMarks CONSTANT)
    // The checked row, -1 for none.
    Q_PROPERTY(int currentIndex READ currentIndex CONSTANT)
    // The row that takes the focus when the dialog opens, -1 for none.
    Q_PROPERTY(int focusIndex READ focusIndex CONSTANT)

public:
    OptionPickerState(OptionPickerRequest request, bool keyboardMode, QObject *parent = nullptr);

    QVariantList options() const;
    bool hasToggle() const { return m_request.toggle.has_value(); }
    int toggleIcon() const { return hasToggle() ? m_request.toggle->icon : 0; }
    QString toggleLabel() const { return hasToggle() ? m_request.toggle->label : QString(); }
    bool toggleValue() const { return m_toggleValue; }
    bool keyboardMode() const { return m_keyboardMode; }
    bool radioMarks() const { return m_request.currentIndex.has_value(); }
    int currentIndex() const;
    int focusIndex() const;

    // Flips the toggle and hands the new value to its callback.
    Q_INVOKABLE void flipToggle();
    // The option at `index` was chosen: the dialog `shell` closes with its value
    // (or with what `onBeforeClose` answers for it, if the dialog is still open).
    Q_INVOKABLE void choose(int index, zorvan::DialogShellState *shell);

Q_SIGNALS:
    void toggleValueChanged();

private:
    OptionPickerRequest m_request;
    bool m_keyboardMode;
    bool m_toggleValue;
};

// A loading dialog that asynchronous code can dismiss safely: `dismiss` waits
// until the dialog has been built, and pops only while it is still the top route.
class ScopedLoadingDialogController
{
public:
    ScopedLoadingDialogController() = default;
    ScopedLoadingDialogController(const ScopedLoadingDialogController &) = delete;
    ScopedLoadingDialogController &operator=(const ScopedLoadingDialogController &) = delete;
    ~ScopedLoadingDialogController();

    // Opens the dialog over `context` with `builder`'s content (the spinner when
    // null); `onDisposed` runs when its route ends for any reason.
    void show(QQuickItem *context, QQmlComponent *builder = nullptr, std::function<void()> onDisposed = {});
    QCoro::Task<void> dismiss();
    bool isShowing() const;

private:
    struct State;
    std::shared_ptr<State> m_state;
};

} // namespace zorvan
