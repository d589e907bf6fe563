#pragma once

#include "app/services/settings/settings_enums.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/controls/color_values.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

// The dialogs the settings pages edit numbers, patterns, colours and choices
// with, and the handling of their failed saves. An edit dialog opens in its
// D-pad variant (a number spinner, an HSV picker) when the window is in
// keyboard mode as it opens, else in its pointer variant (a text field, a
// colour wheel). Nothing is stored until the caller's save action runs; the
// dialog closes once it has completed. A save action that fails with a
// storage failure (isSettingsStorageFailure) leaves the dialog open and is
// reported (showSettingsFailure, label "Settings input save"); any other
// failure is passed on. UI thread only.

// "System", "Light", "Dark", "OLED".
QString themeModeLabel(const i18n::Translations &texts, ThemeMode mode);

// Whether `error` is a failure of the storage under the settings: the
// preference store's (PreferenceStoreError) or the file system's.
bool isSettingsStorageFailure(const std::exception_ptr &error);

// Logs "<label> failed" at error level with the error, then, while `context`
// is still shown, the error snack bar "Could not save changes. Try again.".
void showSettingsFailure(QQuickItem *context, const i18n::Translations &texts, const std::exception_ptr &error,
                         const QString &label);

// What guardSettingsOperation answers for an operation giving T: its result,
// or none after a reported failure; for one without a result, whether it
// completed.
template <typename T>
using GuardedSettingsResult = std::conditional_t<std::is_void_v<T>, bool, std::optional<T>>;

namespace detail {
template <typename E>
bool failedWith(const std::exception_ptr &error)
{
    if constexpr (std::is_void_v<E>) {
        return false;
    } else {
        try {
            std::rethrow_exception(error);
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }
}
} // namespace detail

// Awaits `operation` and gives its result. A failure of the expected type E
// (none for void) or a storage failure is reported: by showSettingsFailure
// while `context` is still shown, else only logged ("<label> failed"); the
// answer is then none. Any other failure is passed on.
template <typename E = void, typename T>
QCoro::Task<GuardedSettingsResult<T>> guardSettingsOperation(QQuickItem *context, const i18n::Translations &texts,
                                                             QCoro::Task<T> operation, QString label)
{
    const QPointer<QQuickItem> screen(context);
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(operation);
            co_return true;
        } else {
            T result = co_await std::move(operation);
            co_return GuardedSettingsResult<T>(std::move(result));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!detail::failedWith<E>(failure) && !isSettingsStorageFailure(failure))
        std::rethrow_exception(failure);
    showSettingsFailure(screen.data(), texts, failure, label);
    co_return GuardedSettingsResult<T>{};
}

// The save frame of the edit dialogs (SettingsInputDialog.qml): the title, the
// content the dialog draws, then its leading actions, Cancel and Save. Save
// runs the dialog's save step, one at a time: a yes closes the dialog (when it
// is still open), a no leaves it as it is, a storage failure is reported and
// leaves it open; other failures are passed on (logged by the detached run).
class SettingsInputDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings input dialogs")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool saving READ isSaving NOTIFY savingChanged)

public:
    // Answers whether the dialog may close; runs the caller's save action.
    using SaveStep = std::function<QCoro::Task<bool>()>;

    SettingsInputDialogState(QString title, const i18n::Translations &texts, SaveStep step, QObject *parent = nullptr);

    QString title() const { return m_title; }
    bool isSaving() const { return m_saving; }

    // Save pressed in `shell`, the dialog drawn over this frame.
    Q_INVOKABLE void save(zorvan::DialogShellState *shell);
    // The same, for a caller that waits for the step to end.
    QCoro::Task<void> runSave(QPointer<DialogShellState> shell);

Q_SIGNALS:
    void savingChanged();

private:
    void setSaving(bool saving);

    QString m_title;
    const i18n::Translations &m_texts;
    SaveStep m_step;
    bool m_saving = false;
    LifeGuard m_life;
};

// How a number field reads its text: blanks around it ignored, an optional
// sign, then decimal digits or "0x" and hexadecimal digits; none for anything
// else (or a number beyond 64 bits).
std::optional<qint64> parseSettingsInteger(const QString &text);

struct NumericInputDialogRequest
{
    QString title;
    QString labelText; // "Seconds"
    QString suffixText; // "s"
    int currentValue = 0;
    int min = 0;
    int max = 0;
    std::function<QCoro::Task<void>(int)> onSave;
};

// The numeric dialog. Pointer variant (NumericInputDialog.qml): a number
// field starting with the current value, checked on every change ("Please
// enter a valid number", or "Duration must be between <min> and <max>
// <label in lower case>"); Save saves only a number within min..max and
// otherwise stays open without checking again. D-pad variant
// (TvNumericInputDialog.qml): a spinner in steps of 1 within min..max whose
// value Save saves as it is.
class NumericInputDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showNumericInputDialog")
    Q_PROPERTY(zorvan::SettingsInputDialogState *frame READ frame CONSTANT)
    Q_PROPERTY(QString labelText READ labelText CONSTANT)
    Q_PROPERTY(QString suffixText READ suffixText CONSTANT)
    Q_PROPERTY(QString hintText READ hintText CONSTANT)
    Q_PROPERTY(int min READ min CONSTANT)
    Q_PROPERTY(int max READ max CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *controller READ controller CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)
    Q_PROPERTY(int workingValue READ workingValue WRITE setWorkingValue NOTIFY workingValueChanged)

public:
    NumericInputDialogState(NumericInputDialogRequest request, const i18n::Translations &texts, bool spinner,
                            QObject *parent = nullptr);

    SettingsInputDialogState *frame() { return &m_frame; }
    QString labelText() const { return m_request.labelText; }
    QString suffixText() const { return m_request.suffixText; }
    QString hintText() const { return m_hintText; }
    int min() const { return m_request.min; }
    int max() const { return m_request.max; }
    TextEditingController *controller() { return &m_controller; }
    QString errorText() const { return m_errorText; }
    int workingValue() const { return m_workingValue; }
    void setWorkingValue(int value);
    bool isSpinner() const { return m_spinner; }

    // The error the field's text shows; empty for a number within the bounds.
    QString errorFor(const QString &text) const;

Q_SIGNALS:
    void errorTextChanged();
    void workingValueChanged();

private:
    QCoro::Task<bool> saveStep();
    void textChanged();

    NumericInputDialogRequest m_request;
    const i18n::Translations &m_texts;
    bool m_spinner;
    QString m_hintText;
    TextEditingController m_controller;
    QString m_lastText;
    QString m_errorText;
    int m_workingValue;
    SettingsInputDialogState m_frame;
};

// Shows the numeric dialog on the navigator nearest `context`; completes when
// it has closed.
QCoro::Task<void> showNumericInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                         NumericInputDialogRequest request);

// Whether `pattern` compiles as the pattern matchers use it: case-insensitive,
// not multi-line, no dot-all.
bool isValidSettingsPattern(const QString &pattern);

struct RegexInputDialogRequest
{
    QString title;
    QString currentPattern;
    QString defaultPattern;
    std::function<QCoro::Task<void>(QString)> onSave;
};

// The pattern dialog (RegexInputDialog.qml, one variant: the field serves the
// TV keyboard too): "Invalid regular expression" follows the typing; Reset to
// Default puts the default pattern in and clears the error; Save saves the
// text as it is (an empty one too) unless an error shows.
class RegexInputDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showRegexInputDialog")
    Q_PROPERTY(zorvan::SettingsInputDialogState *frame READ frame CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *controller READ controller CONSTANT)
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    RegexInputDialogState(RegexInputDialogRequest request, const i18n::Translations &texts, QObject *parent = nullptr);

    SettingsInputDialogState *frame() { return &m_frame; }
    TextEditingController *controller() { return &m_controller; }
    QString errorText() const { return m_errorText; }
    Q_INVOKABLE void resetToDefault();

Q_SIGNALS:
    void errorTextChanged();

private:
    QCoro::Task<bool> saveStep();
    void textChanged();
    void setErrorText(const QString &text);

    RegexInputDialogRequest m_request;
    const i18n::Translations &m_texts;
    TextEditingController m_controller;
    QString m_lastText;
    QString m_errorText;
    bool m_resetting = false;
    SettingsInputDialogState m_frame;
};

QCoro::Task<void> showRegexInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                       RegexInputDialogRequest request);

struct ColorInputDialogRequest
{
    QString title;
    QString currentColor; // "#RRGGBB"
    std::function<QCoro::Task<void>(QString)> onSave;
};

// The D-pad colour dialog (TvColorInputDialog.qml): an HSV picker from the
// current colour; Save saves colorToHex of the picked colour, also unchanged.
class TvColorInputDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showColorInputDialog")
    Q_PROPERTY(zorvan::SettingsInputDialogState *frame READ frame CONSTANT)
    Q_PROPERTY(QColor initialColor READ initialColor CONSTANT)
    Q_PROPERTY(QColor workingColor READ workingColor WRITE setWorkingColor NOTIFY workingColorChanged)

public:
    TvColorInputDialogState(ColorInputDialogRequest request, const i18n::Translations &texts,
                            QObject *parent = nullptr);

    SettingsInputDialogState *frame() { return &m_frame; }
    QColor initialColor() const { return m_initialColor; }
    QColor workingColor() const { return m_workingColor; }
    void setWorkingColor(const QColor &color);

Q_SIGNALS:
    void workingColorChanged();

private:
    QCoro::Task<bool> saveStep();

    ColorInputDialogRequest m_request;
    QColor m_initialColor;
    QColor m_workingColor;
    SettingsInputDialogState m_frame;
};

// The colour dialog. In keyboard mode the D-pad variant above, on the save
// frame. Otherwise the colour picker (showColorPickerDialog) from the current
// colour: when it answers another colour and `context` is still shown, the
// save action gets colorToHex of it; a storage failure is reported under
// "Color setting save" while `context` is shown (else logged), others are
// passed on.
QCoro::Task<void> showColorInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                       ColorInputDialogRequest request);

struct SelectionDialogRequest
{
    QString title;
    // Each option's value is what the dialog answers when it is chosen.
    QList<DialogOption> options;
    QVariant currentValue;
};

// The option dialog (the option picker as a choice of one): one row per
// option with a radio mark, checked for the first option whose value equals
// `currentValue`; in keyboard mode (read as it opens) that option has the
// focus (the first when none is current), a pointer user finds none focused.
// The chosen option's value, even when it is the current one; none when the
// dialog was dismissed.
QCoro::Task<std::optional<QVariant>> showSelectionDialog(QQuickItem *context, SelectionDialogRequest request);

} // namespace zorvan
