#include "app/screens/profile/pin_entry_dialog.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// Digits by keypad position; -1 marks close (row 3, column 0) and backspace
// (row 3, column 2).
constexpr int keypadDigits[TvPinInputState::rows][TvPinInputState::columns] = {
        {1, 2, 3},
        {4, 5, 6},
        {7, 8, 9},
        {-1, 0, -1},
};

// The digit a key types (the top row and the numeric keypad alike), or -1.
int digitOfKey(int key)
{
    return key >= Qt::Key_0 && key <= Qt::Key_9 ? key - Qt::Key_0 : -1;
}

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

TvPinInputState::TvPinInputState(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

TvPinInputState::~TvPinInputState()
{
    if (m_node)
        m_node->setKeyHandler({});
}

QStringList TvPinInputState::digitSlots() const
{
    QStringList slots;
    for (const int digit : m_slots)
        slots.append(digit < 0 ? QString() : QString::number(digit));
    return slots;
}

std::optional<QString> TvPinInputState::pin() const
{
    QString text;
    for (const int digit : m_slots) {
        if (digit < 0)
            return std::nullopt;
        text.append(QChar(u'0' + digit));
    }
    return text;
}

TvPinInputState::KeyType TvPinInputState::keyTypeAt(int row, int column)
{
    if (row == 3 && column == 0)
        return KeyType::close;
    if (row == 3 && column == 2)
        return KeyType::backspace;
    return KeyType::digit;
}

int TvPinInputState::keyDigitAt(int row, int column)
{
    if (row < 0 || row >= rows || column < 0 || column >= columns)
        return -1;
    return keypadDigits[row][column];
}

void TvPinInputState::appendDigit(int digit)
{
    const auto empty = std::find(m_slots.begin(), m_slots.end(), -1);
    if (empty == m_slots.end())
        return;
    *empty = digit;
    const int filled = int(empty - m_slots.begin());
    m_cursor = std::min(filled + 1, pinLength - 1);
    Q_EMIT digitsChanged();
    if (filled == pinLength - 1)
        submitWhenCompleteAfterFrame();
}

void TvPinInputState::deleteLastDigit()
{
    const int filled = int(std::find(m_slots.begin(), m_slots.end(), -1) - m_slots.begin());
    if (filled == 0)
        return;
    m_slots[filled - 1] = -1;
    m_cursor = filled - 1;
    Q_EMIT digitsChanged();
}

void TvPinInputState::activate(int row, int column)
{
    switch (keyTypeAt(row, column)) {
    case KeyType::digit:
        appendDigit(keyDigitAt(row, column));
        break;
    case KeyType::backspace:
        deleteLastDigit();
        break;
    case KeyType::close:
        Q_EMIT cancelled();
        break;
    }
}

void TvPinInputState::tapKey(int row, int column)
{
    if (keyDigitAt(row, column) < 0 && keyTypeAt(row, column) == KeyType::digit)
        return; // outside the keypad
    if (row != m_row || column != m_column) {
        m_row = row;
        m_column = column;
        Q_EMIT selectionChanged();
    }
    activate(row, column);
}

void TvPinInputState::trySubmit()
{
    if (const std::optional<QString> digits = pin())
        Q_EMIT submitted(*digits);
}

void TvPinInputState::submitWhenCompleteAfterFrame()
{
    QPointer<TvPinInputState> self(this);
    afterFrame([self] {
        if (self)
            self->trySubmit();
    });
}

void TvPinInputState::moveSelection(int rowDelta, int columnDelta)
{
    const int row = std::clamp(m_row + rowDelta, 0, rows - 1);
    const int column = std::clamp(m_column + columnDelta, 0, columns - 1);
    if (row == m_row && column == m_column)
        return;
    m_row = row;
    m_column = column;
    Q_EMIT selectionChanged();
}

void TvPinInputState::reset()
{
    m_slots.fill(-1);
    m_cursor = 0;
    Q_EMIT digitsChanged();
    if (m_row != 0 || m_column != 0) {
        m_row = 0;
        m_column = 0;
        Q_EMIT selectionChanged();
    }
    requestInputFocus();
}

bool TvPinInputState::requestInputFocus()
{
    return m_node && m_node->requestFocus();
}

KeyResult TvPinInputState::handlePinKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    FocusManager *focus = manager();
    if (isBackKey(key)) {
        if (!focus)
            return KeyResult::handled;
        return handleBackKeyAction(focus->guards(), event, [this] { Q_EMIT cancelled(); });
    }
    const bool pressesHighlighted = isTvSelectEvent(event) || (m_tvMode && isPhysicalKeyboardEnter(event));
    if (pressesHighlighted)
        return handleOneShotSelect(event, [this] { activate(m_row, m_column); });
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        deleteLastDigit();
        return KeyResult::handled;
    }
    if (isEnterKey(key) && event.device == KeyDevice::keyboard) {
        trySubmit();
        return KeyResult::handled;
    }
    if (isUpKey(key) || isDownKey(key) || isLeftKey(key) || isRightKey(key)) {
        moveSelection(isUpKey(key) ? -1 : isDownKey(key) ? 1 : 0, isLeftKey(key) ? -1 : isRightKey(key) ? 1 : 0);
        return KeyResult::handled;
    }
    if (event.isDown()) {
        const int digit = digitOfKey(key);
        if (digit < 0)
            return KeyResult::ignored;
        appendDigit(digit);
        return KeyResult::handled;
    }
    // Holding a digit enters it once.
    return KeyResult::handled;
}

void TvPinInputState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change != ItemSceneChange || !value.window || m_started)
        return;
    m_started = true;
    m_node = FocusNode::of(this, true);
    m_node->setDebugLabel(QStringLiteral("PinKeypad"));
    m_node->setKeyHandler([this](const AppKeyEvent &event) { return handlePinKey(event); });
    connect(m_node, &FocusNode::hasFocusChanged, this, &TvPinInputState::keypadFocusChanged);
    startAfterFirstFrame();
}

void TvPinInputState::startAfterFirstFrame()
{
    QPointer<TvPinInputState> self(this);
    afterFrame([self] {
        if (!self)
            return;
        if (self->m_hasError)
            self->reset();
        else
            self->requestInputFocus();
    });
}

void TvPinInputState::keypadFocusChanged(bool focused)
{
    // Focus cannot wander off the keypad while the dialog is open: at most
    // one refocus per frame.
    if (focused || m_refocusScheduled)
        return;
    m_refocusScheduled = true;
    QPointer<TvPinInputState> self(this);
    afterFrame([self] {
        if (!self)
            return;
        self->m_refocusScheduled = false;
        if (self->m_node && !self->m_node->hasFocus() && self->isInCurrentRoute())
            self->requestInputFocus();
    });
}

bool TvPinInputState::isInCurrentRoute() const
{
    // A dialog being closed is no longer the top route: the keypad lets go.
    Navigator *navigator = Navigator::of(const_cast<TvPinInputState *>(this));
    Route *top = navigator ? navigator->currentRoute() : nullptr;
    if (!top || !top->item())
        return false;
    for (const QQuickItem *item = this; item; item = item->parentItem()) {
        if (item == top->item())
            return true;
    }
    return false;
}

FocusManager *TvPinInputState::manager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

void TvPinInputState::afterFrame(std::function<void()> callback)
{
    if (FocusManager *focus = manager()) {
        focus->frames().addPostFrameCallback(std::move(callback));
        focus->frames().scheduleFrame();
    }
}

// --- the dialog ---

PinEntryDialogState::PinEntryDialogState(QString displayName, std::optional<QString> errorMessage, bool tvMode,
                                         QObject *parent)
    : QObject(parent), m_displayName(std::move(displayName)), m_errorMessage(std::move(errorMessage)), m_tvMode(tvMode)
{}

void PinEntryDialogState::attach(DialogShellState *shell)
{
    m_shell = shell;
    if (!shell || !hasError())
        return;
    // A dialog opened with an error shakes once, right after its first frame.
    // The shell is often completed before the navigator puts it in a window.
    if (QQuickWindow *window = shell->window()) {
        shakeAfterFirstFrame(*window);
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(shell, &QQuickItem::windowChanged, this, [this, connection](QQuickWindow *window) {
        if (!window)
            return;
        disconnect(*connection);
        shakeAfterFirstFrame(*window);
    });
}

void PinEntryDialogState::shakeAfterFirstFrame(QQuickWindow &window)
{
    FocusManager *focus = FocusManager::of(window);
    if (!focus)
        return;
    QPointer<PinEntryDialogState> self(this);
    focus->frames().addPostFrameCallback([self] {
        if (!self)
            return;
        ++self->m_shakeCount;
        Q_EMIT self->shake();
    });
    focus->frames().scheduleFrame();
}

bool PinEntryDialogState::closeWith(const QVariant &result)
{
    if (m_closing || !m_shell)
        return false;
    Navigator *navigator = Navigator::of(m_shell);
    Route *top = navigator ? navigator->currentRoute() : nullptr;
    if (!top || top->item() != m_shell)
        return false;
    m_closing = true;
    navigator->pop(result);
    return true;
}

bool PinEntryDialogState::submit(const QString &pin)
{
    return closeWith(pin);
}

bool PinEntryDialogState::cancel()
{
    return closeWith(QVariant());
}

QCoro::Task<std::optional<QString>> showPinEntryDialog(QQuickItem *context, QString displayName,
                                                       std::optional<QString> errorMessage, bool tvMode)
{
    QPointer<PinEntryDialogState> state =
            new PinEntryDialogState(std::move(displayName), std::move(errorMessage), tvMode);
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.data())}};
    const QUrl file(QStringLiteral("qrc:/Zorvan/screens/profile/PinEntryDialog.qml"));
    // Back is the keypad's own (it cancels on release), taps outside do nothing.
    const ScopedDialogOptions options{.barrierDismissible = false, .refusePop = true};
    QVariant answer;
    std::exception_ptr error;
    try {
        answer = co_await showScopedDialog(context, file, properties, options);
    } catch (...) {
        error = std::current_exception();
    }
    if (state)
        state->deleteLater();
    if (error)
        std::rethrow_exception(error);
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

namespace {

QCoro::Task<std::optional<QString>> promptPinIfShown(QPointer<QQuickItem> context, QString displayName,
                                                     std::optional<QString> errorMessage, bool tvMode)
{
    if (!context || !context->window())
        co_return std::nullopt;
    co_return co_await showPinEntryDialog(context, std::move(displayName), std::move(errorMessage), tvMode);
}

} // namespace

std::function<QCoro::Task<std::optional<QString>>(std::optional<QString>)>
dialogPinPrompt(QQuickItem *context, QString displayName, bool tvMode)
{
    QPointer<QQuickItem> guarded(context);
    return [guarded, displayName, tvMode](std::optional<QString> errorMessage) {
        return promptPinIfShown(guarded, displayName, std::move(errorMessage), tvMode);
    };
}

} // namespace zorvan
