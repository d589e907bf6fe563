#pragma once

#include "app/keys/key_event.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <optional>

namespace zorvan {

class FocusManager;
class FocusNode;

// The four-digit PIN input of the PIN dialog in its keypad layout: four digit
// slots and a keypad of four rows of three keys (1 2 3 / 4 5 6 / 7 8 9 /
// close 0 backspace) driven by D-pad, remote, keyboard or pointer. It only
// collects digits; the dialog's caller checks them. PinEntryDialog.qml draws it.
class TvPinInputState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Each slot's digit, or an empty text for an empty slot.
    Q_PROPERTY(QStringList digitSlots READ digitSlots NOTIFY digitsChanged)
    Q_PROPERTY(int cursorIndex READ cursorIndex NOTIFY digitsChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
    Q_PROPERTY(int selectedColumn READ selectedColumn NOTIFY selectionChanged)
    // The dialog was opened with an error text: the input starts reset.
    Q_PROPERTY(bool hasError MEMBER m_hasError NOTIFY optionsChanged)
    // TV mode: Enter from a keyboard presses the highlighted key.
    Q_PROPERTY(bool tvMode MEMBER m_tvMode NOTIFY optionsChanged)

public:
    static constexpr int pinLength = 4;
    static constexpr int rows = 4;
    static constexpr int columns = 3;
    enum class KeyType { digit, backspace, close };
    Q_ENUM(KeyType)

    explicit TvPinInputState(QQuickItem *parent = nullptr);
    ~TvPinInputState() override;

    QStringList digitSlots() const;
    int cursorIndex() const { return m_cursor; }
    int selectedRow() const { return m_row; }
    int selectedColumn() const { return m_column; }
    // The four digits, or none while a slot is empty.
    std::optional<QString> pin() const;

    // The key at a keypad position and its digit (-1 for the other keys).
    static KeyType keyTypeAt(int row, int column);
    Q_INVOKABLE static int keyDigitAt(int row, int column);
    Q_INVOKABLE static bool isBackspaceKey(int row, int column) { return keyTypeAt(row, column) == KeyType::backspace; }
    Q_INVOKABLE static bool isCloseKey(int row, int column) { return keyTypeAt(row, column) == KeyType::close; }

    // Fills the first empty slot; the fourth submits after the next frame.
    void appendDigit(int digit);
    // Empties the last filled slot.
    void deleteLastDigit();
    // A pointer tap on a key: it is highlighted, then pressed.
    Q_INVOKABLE void tapKey(int row, int column);
    // Empty slots, the highlight on the first key and the focus on the keypad.
    Q_INVOKABLE void reset();
    Q_INVOKABLE bool requestInputFocus();

    // The key rules of the keypad, answered for one event.
    KeyResult handlePinKey(const AppKeyEvent &event);

Q_SIGNALS:
    void digitsChanged();
    void selectionChanged();
    void optionsChanged();
    void submitted(const QString &pin);
    void cancelled();

protected:
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void activate(int row, int column);
    void trySubmit();
    void submitWhenCompleteAfterFrame();
    void moveSelection(int rowDelta, int columnDelta);
    void startAfterFirstFrame();
    void keypadFocusChanged(bool focused);
    bool isInCurrentRoute() const;
    FocusManager *manager() const;
    void afterFrame(std::function<void()> callback);

    FocusNode *m_node = nullptr;
    std::array<int, pinLength> m_slots{-1, -1, -1, -1};
    int m_cursor = 0;
    int m_row = 0;
    int m_column = 0;
    bool m_hasError = false;
    bool m_tvMode = false;
    bool m_started = false;
    bool m_refocusScheduled = false;
};

// The PIN dialog: the profile's name, the keypad input and an optional error
// text; it shakes once when opened with an error. It ends once: the first
// submit or cancel closes it, and nothing acts while another route covers it.
class PinEntryDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showPinEntryDialog")
    Q_PROPERTY(QString displayName READ displayName CONSTANT)
    Q_PROPERTY(QString errorMessage READ errorMessage CONSTANT)
    Q_PROPERTY(bool hasError READ hasError CONSTANT)
    Q_PROPERTY(bool tvMode READ tvMode CONSTANT)
    // How often the dialog has shaken (once when opened with an error).
    Q_PROPERTY(int shakeCount READ shakeCount NOTIFY shake)

public:
    PinEntryDialogState(QString displayName, std::optional<QString> errorMessage, bool tvMode,
                        QObject *parent = nullptr);

    QString displayName() const { return m_displayName; }
    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }
    bool tvMode() const { return m_tvMode; }
    int shakeCount() const { return m_shakeCount; }
    bool isClosing() const { return m_closing; }

    // The dialog's shell (its route); set by the QML once it is built.
    Q_INVOKABLE void attach(zorvan::DialogShellState *shell);
    // Closes with the PIN / with nothing, unless closing already or covered.
    Q_INVOKABLE bool submit(const QString &pin);
    Q_INVOKABLE bool cancel();

Q_SIGNALS:
    void shake();

private:
    bool closeWith(const QVariant &result);
    void shakeAfterFirstFrame(QQuickWindow &window);

    QString m_displayName;
    std::optional<QString> m_errorMessage;
    bool m_tvMode;
    QPointer<DialogShellState> m_shell;
    bool m_closing = false;
    int m_shakeCount = 0;
};

// Shows the PIN dialog for `displayName` on the navigator nearest `context`
// (taps outside it do nothing); the four digits, or none when it was cancelled
// or closed otherwise.
QCoro::Task<std::optional<QString>> showPinEntryDialog(QQuickItem *context, QString displayName,
                                                       std::optional<QString> errorMessage = std::nullopt,
                                                       bool tvMode = false);

// The PIN prompt the Plex Home token minting and the profile switch use: none
// at once when `context` is gone, else the dialog with the error text given.
std::function<QCoro::Task<std::optional<QString>>(std::optional<QString>)>
dialogPinPrompt(QQuickItem *context, QString displayName, bool tvMode = false);

} // namespace zorvan
