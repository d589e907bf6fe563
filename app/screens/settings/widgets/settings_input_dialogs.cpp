/*
 * Opens the input dialogs that settings rows use and turns each answer into a call of the caller's
 * save action. A dialog state wraps its input in a save step, and the shared frame state runs that
 * step, marks itself as saving meanwhile and closes the shell only when the step answers true.
 * Storage failures are logged and told to the user with the dialog still open, while other
 * exceptions travel on to whoever runs the task. Colour and number input choose between a
 * keyboard-mode dialog and a pointer one when they open. Code after an await must allow for the
 * dialog or screen having been destroyed, hence the life tokens, QPointers and copied arguments.
 */
#include "app/screens/settings/widgets/settings_input_dialogs.h"

#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/navigation/view_handle.h"
#include "app/screens/settings/settings_log.h"
#include "app/services/settings/preference_store.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/color_picker_dialog.h"
#include "app/widgets/snack_bar.h"

#include <QQuickItem>
#include <QRegularExpression>

#include <limits>
#include <memory>

namespace zorvan {

namespace {

QUrl settingsDialogFile(const QString &name)
{
    return QUrl(QStringLiteral("qrc:/Zorvan/screens/settings/widgets/") + name);
}

// False for a null item as well as for one in no window, so callers can pass QPointer data
// straight in.
bool isOnScreen(const QQuickItem *item)
{
    return item && item->window();
}

bool opensInKeyboardMode(QQuickItem *context)
{
    ViewHandle view;
    view.setView(context);
    return view.isKeyboardMode();
}

// Shows `file` with `state` as its "dialog" (owned by the dialog's route) and
// completes when the dialog has gone.
QCoro::Task<void> showSettingsInputDialog(QQuickItem *context, const QString &file, std::unique_ptr<QObject> state)
{
    // The properties carry only a raw pointer, so `state` keeps ownership until the push has
    // returned; an exception from the push still frees it.
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.get())}};
    Route *route = pushScopedDialog(context, settingsDialogFile(file), properties);
    state.release()->setParent(route->item());
    // The future is held locally because the route may be gone by the time the await resumes.
    const SharedFuture<QVariant> result = route->result();
    co_await result;
}

// The caller's save action with `value`, or no save at all (answering that
// the dialog stays) without one. Every argument is a copy: the dialog may go
// while the action runs.
template <typename T>
QCoro::Task<bool> saveValue(std::function<QCoro::Task<void>(T)> onSave, std::optional<T> value)
{
    // False keeps the dialog open, which is how invalid input refuses a Save.
    if (!value)
        co_return false;
    // A valid value without a save action still counts as saved, so the dialog closes.
    if (onSave)
        co_await onSave(std::move(*value));
    co_return true;
}

} // namespace

QString themeModeLabel(const i18n::Translations &texts, ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::system:
        return texts.settings()->systemTheme();
    case ThemeMode::light:
        return texts.settings()->lightTheme();
    case ThemeMode::dark:
        return texts.settings()->darkTheme();
    case ThemeMode::oled:
        return texts.settings()->oledTheme();
    }
    // Reached only by a value outside the enumerators, such as one cast from an integer; it reads
    // as the system theme.
    return texts.settings()->systemTheme();
}

// Separates failures of storing, which the user is told about, from other errors, which callers
// rethrow. The exception is rethrown here only to find its type, and a null pointer counts as no
// failure.
bool isSettingsStorageFailure(const std::exception_ptr &error)
{
    if (!error)
        return false;
    try {
        std::rethrow_exception(error);
    } catch (const PreferenceStoreError &) {
        return true;
    } catch (const FileSystemError &) {
        return true;
    } catch (...) {
        return false;
    }
}

// Logs in every case, but shows the snack bar only while `context` is in a window; callers pass
// null once their dialog has gone.
void showSettingsFailure(QQuickItem *context, const i18n::Translations &texts, const std::exception_ptr &error,
                         const QString &label)
{
    appLogger(lcSettings()).error(label + QStringLiteral(" failed"), errorText(error));
    if (isOnScreen(context))
        showErrorSnackBar(context, texts.settings()->saveFailed());
}

SettingsInputDialogState::SettingsInputDialogState(QString title, const i18n::Translations &texts, SaveStep step,
                                                   QObject *parent)
    : QObject(parent), m_title(std::move(title)), m_texts(texts), m_step(std::move(step))
{}

void SettingsInputDialogState::setSaving(bool saving)
{
    if (m_saving == saving)
        return;
    m_saving = saving;
    Q_EMIT savingChanged();
}

// Starts the save without waiting for it. The shell is handed over as a QPointer because it may be
// destroyed before the step finishes.
void SettingsInputDialogState::save(DialogShellState *shell)
{
    runDetached(runSave(QPointer<DialogShellState>(shell)), QStringLiteral("The settings input dialog could not save"),
                LogLevel::error);
}

QCoro::Task<void> SettingsInputDialogState::runSave(QPointer<DialogShellState> shell)
{
    // A second Save while the first still runs would store twice.
    if (m_saving || !m_step)
        co_return;
    setSaving(true);
    // Token and texts are taken before the await, since afterwards `this` may be gone and its
    // members must not be touched until the token says it is alive.
    const LifeGuard::Token life = m_life.token();
    const i18n::Translations &texts = m_texts;
    std::exception_ptr failure;
    bool saved = false;
    try {
        // The step is created inside the try block too, so an exception thrown while making the
        // task is handled like one thrown while running it.
        QCoro::Task<bool> step = m_step();
        saved = co_await std::move(step);
    } catch (...) {
        // The failure is kept rather than handled here, so that success and failure both pass
        // through the reset of the saving flag below.
        failure = std::current_exception();
    }
    const bool open = life.alive() && isOnScreen(shell.data());
    if (life.alive())
        setSaving(false);
    if (failure) {
        // An error that is not about storage goes on to the detached runner started by save(),
        // which logs it at error level.
        if (!isSettingsStorageFailure(failure))
            std::rethrow_exception(failure);
        // The dialog stays open over the report; one gone meanwhile only logs it.
        showSettingsFailure(open ? shell.data() : nullptr, texts, failure, QStringLiteral("Settings input save"));
        co_return;
    }
    if (saved && open)
        shell->close();
}

// Reads an optional sign, then decimal digits or hexadecimal ones after 0x, ignoring spaces at
// both ends: " -0x1F " gives -31. Empty text, a lone sign, any other character or a number outside
// 64 bits gives nullopt.
std::optional<qint64> parseSettingsInteger(const QString &text)
{
    const QString trimmed = text.trimmed();
    qsizetype at = 0;
    bool negative = false;
    if (at < trimmed.size() && (trimmed.at(at) == u'+' || trimmed.at(at) == u'-')) {
        negative = trimmed.at(at) == u'-';
        ++at;
    }
    int base = 10;
    // At least one character must follow the prefix. A bare "0x" stays decimal and is then refused
    // at the x.
    if (trimmed.size() - at > 2 && trimmed.at(at) == u'0'
        && (trimmed.at(at + 1) == u'x' || trimmed.at(at + 1) == u'X')) {
        base = 16;
        at += 2;
    }
    const QStringView digits = QStringView(trimmed).mid(at);
    if (digits.isEmpty())
        return std::nullopt;
    // The magnitude, checked against the 64-bit range of its sign.
    const quint64 limit =
            negative ? quint64(std::numeric_limits<qint64>::max()) + 1 : quint64(std::numeric_limits<qint64>::max());
    quint64 magnitude = 0;
    for (const QChar c : digits) {
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c.unicode() - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c.unicode() - u'A' + 10;
        if (digit < 0)
            return std::nullopt;
        // Tested before multiplying, so the magnitude can never wrap. For positive decimals the
        // limit ends in 807: after 922337203685477580 a 7 still fits, since (limit - 7) / 10
        // equals that magnitude, while an 8 gives one less and is refused.
        if (magnitude > (limit - quint64(digit)) / quint64(base))
            return std::nullopt;
        magnitude = magnitude * quint64(base) + quint64(digit);
    }
    // The magnitude 2^63 has no positive qint64 to negate, so the minimum is returned directly.
    if (negative)
        return magnitude == quint64(std::numeric_limits<qint64>::max()) + 1 ? std::numeric_limits<qint64>::min()
                                                                            : -qint64(magnitude);
    return qint64(magnitude);
}

// The other initialisers read `m_request`, because the parameter has been moved from; `m_request`
// must therefore be declared before the members built from it.
NumericInputDialogState::NumericInputDialogState(NumericInputDialogRequest request, const i18n::Translations &texts,
                                                 bool spinner, QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_texts(texts),
      m_spinner(spinner),
      m_hintText(texts.settings()->durationHint({.min = m_request.min, .max = m_request.max})),
      m_controller(QString::number(m_request.currentValue)),
      m_lastText(m_controller.text()),
      m_workingValue(m_request.currentValue),
      m_frame(m_request.title, texts, [this] { return saveStep(); })
{
    connect(&m_controller, &TextEditingController::valueChanged, this, &NumericInputDialogState::textChanged);
}

// An empty result means the text is acceptable. Both bounds are included: with 5 to 120, "120"
// passes, "121" gets the range message and "abc" the one asking for a number.
QString NumericInputDialogState::errorFor(const QString &text) const
{
    const std::optional<qint64> number = parseSettingsInteger(text);
    if (!number)
        return m_texts.settings()->validationErrorEnterNumber();
    if (*number < m_request.min || *number > m_request.max)
        return m_texts.settings()->validationErrorDuration(
                {.min = m_request.min, .max = m_request.max, .unit = m_request.labelText.toLower()});
    return QString();
}

// Validates only when the text itself differs from the last one seen, so other notifications of
// the controller do nothing. The opening value is not checked until it is edited.
void NumericInputDialogState::textChanged()
{
    if (m_controller.text() == m_lastText)
        return;
    m_lastText = m_controller.text();
    const QString error = errorFor(m_lastText);
    if (error == m_errorText)
        return;
    m_errorText = error;
    Q_EMIT errorTextChanged();
}

void NumericInputDialogState::setWorkingValue(int value)
{
    if (m_workingValue == value)
        return;
    m_workingValue = value;
    Q_EMIT workingValueChanged();
}

QCoro::Task<bool> NumericInputDialogState::saveStep()
{
    std::optional<int> value;
    // The working value counts only in spinner mode; otherwise the field's text is parsed afresh,
    // without relying on the error shown.
    if (m_spinner) {
        // The spinner only takes steps that stay within the bounds.
        value = m_workingValue;
    } else if (const std::optional<qint64> number = parseSettingsInteger(m_controller.text());
               number && *number >= m_request.min && *number <= m_request.max) {
        // The bounds were checked on the 64-bit number before narrowing. With a maximum of 120,
        // 4294967301 is refused instead of wrapping to 5.
        value = int(*number);
    }
    return saveValue<int>(m_request.onSave, value);
}

QCoro::Task<void> showNumericInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                         NumericInputDialogRequest request)
{
    // Asked once, because the state and the QML file must agree: the flag decides whether Save
    // reads the working value or the text field.
    const bool spinner = opensInKeyboardMode(context);
    auto state = std::make_unique<NumericInputDialogState>(std::move(request), texts, spinner);
    const QString file =
            spinner ? QStringLiteral("TvNumericInputDialog.qml") : QStringLiteral("NumericInputDialog.qml");
    co_await showSettingsInputDialog(context, file, std::move(state));
}

// Valid means that QRegularExpression can compile it, so an empty pattern passes and "[" does not.
bool isValidSettingsPattern(const QString &pattern)
{
    return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption).isValid();
}

RegexInputDialogState::RegexInputDialogState(RegexInputDialogRequest request, const i18n::Translations &texts,
                                             QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_texts(texts),
      m_controller(m_request.currentPattern),
      m_lastText(m_controller.text()),
      m_frame(m_request.title, texts, [this] { return saveStep(); })
{
    connect(&m_controller, &TextEditingController::valueChanged, this, &RegexInputDialogState::textChanged);
}

void RegexInputDialogState::setErrorText(const QString &text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    Q_EMIT errorTextChanged();
}

void RegexInputDialogState::textChanged()
{
    if (m_resetting || m_controller.text() == m_lastText)
        return;
    m_lastText = m_controller.text();
    setErrorText(isValidSettingsPattern(m_lastText) ? QString() : m_texts.settings()->invalidRegex());
}

void RegexInputDialogState::resetToDefault()
{
    // Keeps textChanged() from validating while the default is being put in. The last text is
    // updated before the flag is lifted, so a later notification with the same text is ignored
    // too.
    m_resetting = true;
    m_controller.setText(m_request.defaultPattern);
    m_lastText = m_controller.text();
    m_resetting = false;
    setErrorText(QString());
}

QCoro::Task<bool> RegexInputDialogState::saveStep()
{
    std::optional<QString> pattern;
    // The gate is the error left by the last edit or reset, not a new check of the pattern, so
    // `m_errorText` has to be kept in step with the text.
    if (m_errorText.isEmpty())
        pattern = m_controller.text();
    return saveValue<QString>(m_request.onSave, pattern);
}

QCoro::Task<void> showRegexInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                       RegexInputDialogRequest request)
{
    auto state = std::make_unique<RegexInputDialogState>(std::move(request), texts);
    co_await showSettingsInputDialog(context, QStringLiteral("RegexInputDialog.qml"), std::move(state));
}

TvColorInputDialogState::TvColorInputDialogState(ColorInputDialogRequest request, const i18n::Translations &texts,
                                                 QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_initialColor(hexToColor(m_request.currentColor)),
      m_workingColor(m_initialColor),
      m_frame(m_request.title, texts, [this] { return saveStep(); })
{}

void TvColorInputDialogState::setWorkingColor(const QColor &color)
{
    if (color == m_workingColor)
        return;
    m_workingColor = color;
    Q_EMIT workingColorChanged();
}

QCoro::Task<bool> TvColorInputDialogState::saveStep()
{
    // There is always a value here, so Save writes even an unchanged colour, unlike the pointer
    // variant below.
    return saveValue<QString>(m_request.onSave, colorToHex(m_workingColor));
}

namespace {

// The pointer variant: the colour picker, then the caller's save action when
// the answer is another colour. Works on copies: the screen may go meanwhile.
QCoro::Task<void> pickAndSaveColor(QPointer<QQuickItem> screen, const i18n::Translations &texts,
                                   ColorInputDialogRequest request)
{
    const QColor start = hexToColor(request.currentColor);
    ColorPickerRequest picker{.title = request.title, .initialColor = start};
    const QColor answer = co_await showColorPickerDialog(screen.data(), std::move(picker));
    // An answer equal to the start writes nothing and leaves the stored text exactly as it was.
    // The choice is also dropped when the screen has gone while the picker was open.
    if (answer == start || !isOnScreen(screen.data()) || !request.onSave)
        co_return;
    const QString text = colorToHex(answer);
    std::exception_ptr failure;
    try {
        co_await request.onSave(text);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    if (!isSettingsStorageFailure(failure))
        std::rethrow_exception(failure);
    // The screen may have left during the save, in which case the failure is only logged.
    showSettingsFailure(screen.data(), texts, failure, QStringLiteral("Color setting save"));
}

} // namespace

// `texts` is held by reference across the awaits, so it must outlive the returned task.
QCoro::Task<void> showColorInputDialog(QQuickItem *context, const i18n::Translations &texts,
                                       ColorInputDialogRequest request)
{
    if (!opensInKeyboardMode(context)) {
        co_await pickAndSaveColor(QPointer<QQuickItem>(context), texts, std::move(request));
        co_return;
    }
    auto state = std::make_unique<TvColorInputDialogState>(std::move(request), texts);
    co_await showSettingsInputDialog(context, QStringLiteral("TvColorInputDialog.qml"), std::move(state));
}

// Rows are told apart by position, so values of any type, even equal ones, can be offered. With
// values 10, 20, 20 and 20 current, row 1 is marked, and choosing row 2 answers 20. Nullopt means
// that nothing was chosen.
QCoro::Task<std::optional<QVariant>> showSelectionDialog(QQuickItem *context, SelectionDialogRequest request)
{
    OptionPickerRequest picker{.title = std::move(request.title), .currentIndex = -1};
    for (int i = 0; i < request.options.size(); ++i) {
        // The picker answers the row; the option's own value is handed back below.
        DialogOption option = request.options.at(i);
        option.value = i;
        picker.options.push_back(std::move(option));
        // Only the first match is taken; with no match the index stays -1.
        if (*picker.currentIndex < 0 && request.options.at(i).value == request.currentValue)
            picker.currentIndex = i;
    }
    const QVariant chosen = co_await showOptionPickerDialog(context, std::move(picker));
    // An answer that is not an int is no row position, so it counts as no choice.
    if (chosen.typeId() != QMetaType::Int)
        co_return std::nullopt;
    const int index = chosen.toInt();
    if (index < 0 || index >= request.options.size())
        co_return std::nullopt;
    QVariant value = request.options.at(index).value;
    // Wrapped explicitly, so that an option whose own value is an empty QVariant still differs
    // from no choice.
    co_return std::optional<QVariant>(std::move(value));
}

} // namespace zorvan
