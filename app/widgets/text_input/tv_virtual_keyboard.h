#pragma once

#include "app/keys/key_event.h"
#include "app/utils/listenable_selector.h"
#include "app/widgets/keyed_list_model.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

// The kinds of text a field takes and what its action key does, as far as
// the TV keyboard needs them.
enum class TvKeyboardType { text, multiline, number, phone, url, email };
enum class TvTextInputAction { done, search, next, previous, go, send, newline };

// The keyboard's words, from the current texts; English until given.
struct TvKeyLabels
{
    QString letters = QStringLiteral("ABC");
    QString clear = QStringLiteral("Clear");
    QString cancel = QStringLiteral("Cancel");
    QString search = QStringLiteral("Search");
    QString next = QStringLiteral("Next");
    QString submit = QStringLiteral("Submit");
    QString ok = QStringLiteral("OK");
    bool operator==(const TvKeyLabels &) const = default;
};

struct TvKeyboardOptions
{
    TvKeyboardType keyboardType = TvKeyboardType::text;
    TvTextInputAction textInputAction = TvTextInputAction::done;
    std::optional<int> maxLines = 1;
    std::optional<int> maxLength;
    bool obscureText = false;
};

// The focused cell of the key grid. Only the key cells listen to it, each
// through a selector of its own, so a move touches the two cells it concerns.
class TvKeyFocus : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    int row() const { return m_row; }
    int column() const { return m_column; }
    void set(int row, int column);

Q_SIGNALS:
    void changed();

private:
    int m_row = 0;
    int m_column = 0;
};

class TvKeyCell;

// The TV keyboard's state: the key grid (the letter page, five rows of 12;
// the symbol page, four rows of 12; the number pad, five rows of 3), shift,
// the focused cell kept on a usable key when the page changes, and the edits
// the keys make to the field's own text controller (through the field's
// formatters and length limit). TvVirtualKeyboard.qml draws it; only its
// preview follows the text. UI thread only.
class TvVirtualKeyboardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showTvVirtualKeyboard")
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
    Q_PROPERTY(int selectedColumn READ selectedColumn NOTIFY selectionChanged)
    Q_PROPERTY(bool shift READ shift NOTIFY rowsChanged)
    Q_PROPERTY(bool symbolPage READ symbolPage NOTIFY rowsChanged)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY rowsChanged)
    Q_PROPERTY(bool multiline READ isMultiline CONSTANT)
    // One map per row of the grid: "keys", its TvKeyCells in order.
    Q_PROPERTY(zorvan::KeyedListModel *keyRows READ keyRowModel CONSTANT)
    // What the preview shows: the text, one "*" per UTF-16 unit when
    // obscured, or the hint while empty.
    Q_PROPERTY(QString previewText READ previewText NOTIFY previewChanged)
    Q_PROPERTY(bool previewIsHint READ previewIsHint NOTIFY previewChanged)

public:
    // What pressing a key does.
    enum class KeyType { spacer, character, shift, symbols, space, newline, backspace, clear, cancel, done };
    Q_ENUM(KeyType)

    struct Key
    {
        QString label;
        // What a character key inserts; empty for the others.
        QString value;
        KeyType type = KeyType::spacer;
        // A code point of the rounded icon font, or 0.
        int icon = 0;
        bool operator==(const Key &) const = default;
    };

    // Without a controller the keyboard edits one of its own.
    explicit TvVirtualKeyboardState(QObject *parent = nullptr);
    // Builds the first rows and focuses row 0's first key. `controller`
    // outlives the keyboard; none keeps the keyboard's own.
    void setUp(TvKeyboardOptions options, TvKeyLabels labels = {}, TextEditingController *controller = nullptr,
               text_edits::EditRules rules = {}, QString hintText = {});

    const QList<QList<Key>> &rows() const { return m_rows; }
    QVariantList keyRows() const;
    KeyedListModel *keyRowModel() const { return m_keyRowModel; }
    int selectedRow() const { return m_focus.row(); }
    int selectedColumn() const { return m_focus.column(); }
    std::optional<Key> selectedKey() const;
    TvKeyCell *cell(int row, int column) const;
    bool shift() const { return m_shift; }
    bool symbolPage() const { return m_symbolPage; }
    bool isNumberKeyboard() const;
    bool isMultiline() const;
    int columnCount() const { return isNumberKeyboard() ? 3 : 12; }
    TextEditingController &controller() const { return *m_controller; }
    QString text() const { return m_controller->text(); }
    void setText(const QString &text) { m_controller->setText(text); }
    QString previewText() const;
    bool previewIsHint() const { return m_controller->text().isEmpty(); }

    // New words (a change of language): relabels the keys, the focus stays.
    void setLabels(TvKeyLabels labels);
    Q_INVOKABLE void select(int row, int column);
    Q_INVOKABLE void toggleShift();
    Q_INVOKABLE void toggleSymbols();

    // The first key of `row` that is not a spacer.
    std::optional<int> firstFocusableColumn(int row) const;
    // The key nearest `column` in `row` that is not a spacer (right first).
    int nearestFocusableColumn(int row, int column) const;
    std::optional<int> nextFocusableColumn(int row, int start, int step) const;
    void moveVertical(int delta);
    void moveHorizontal(int delta);

    // Presses the focused key (Select).
    Q_INVOKABLE void activateSelected();
    // A tap on a key: it takes the focus, then acts.
    Q_INVOKABLE void tap(int row, int column);
    // A tap outside the keyboard.
    Q_INVOKABLE void cancel() { Q_EMIT closeRequested(); }
    void activate(const Key &key);
    // The edits of the keys, on the field's controller.
    void insert(const QString &value);
    void backspace();
    void deleteForward();
    void clear();
    void submit();
    // The keyboard's keys: Back closes it on key-up, Select presses the key
    // once per press, the arrows move the focus (rows wrap, columns skip
    // spacers and wrap), Backspace and Delete edit, Enter submits (a new line
    // when multiline), other characters are typed; a hardware keyboard's
    // edit closes the keyboard so typing goes on in the field. Handled or ignored.
    KeyResult handleKey(const AppKeyEvent &event);

Q_SIGNALS:
    void selectionChanged();
    void rowsChanged();
    void previewChanged();
    // Cancel, Back, a tap outside or a hardware keyboard's edit: the keyboard
    // closes without submitting.
    void closeRequested();
    // Done or Enter: the keyboard closes and the field is handed the text.
    void submitted(const QString &text);

private:
    void refreshRows(bool resetSelection = false);
    QList<QList<Key>> buildMainRows() const;
    QList<QList<Key>> buildSymbolRows() const;
    QList<QList<Key>> buildNumberRows() const;
    Key doneKey() const;
    bool handlePhysicalKeyboardTextInput(const AppKeyEvent &event);

    TvKeyboardOptions m_options;
    TvKeyLabels m_labels;
    TextEditingController m_ownController;
    TextEditingController *m_controller = &m_ownController;
    text_edits::EditRules m_rules;
    QString m_hintText;
    QList<QList<Key>> m_rows;
    QList<QList<TvKeyCell *>> m_cells;
    TvKeyFocus m_focus;
    bool m_shift = false;
    bool m_symbolPage = false;
    KeyedListModel *m_keyRowModel = nullptr;
};

using TvKeyType = TvVirtualKeyboardState::KeyType;
using TvKey = TvVirtualKeyboardState::Key;

// One key of the grid for QML: its look and whether it is the focused one.
class TvKeyCell : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the TV keyboard for its rows")
    Q_PROPERTY(QString label READ label CONSTANT)
    Q_PROPERTY(zorvan::TvVirtualKeyboardState::KeyType type READ type CONSTANT)
    Q_PROPERTY(int icon READ icon CONSTANT)
    Q_PROPERTY(int row READ row CONSTANT)
    Q_PROPERTY(int column READ column CONSTANT)
    Q_PROPERTY(bool spacer READ isSpacer CONSTANT)
    Q_PROPERTY(bool focused READ isFocused NOTIFY focusedChanged)

public:
    TvKeyCell(TvKey key, int row, int column, TvKeyFocus &focus, QObject *parent);
    const TvKey &key() const { return m_key; }
    QString label() const { return m_key.label; }
    TvKeyType type() const { return m_key.type; }
    int icon() const { return m_key.icon; }
    int row() const { return m_row; }
    int column() const { return m_column; }
    bool isSpacer() const { return m_key.type == TvKeyType::spacer; }
    bool isFocused() const { return m_focused.value(); }

Q_SIGNALS:
    void focusedChanged();

private:
    TvKey m_key;
    int m_row;
    int m_column;
    ListenableSelector<bool> m_focused;
};

class Navigator;
class TvVirtualKeyboardHandle;
struct TvKeyboardRequest;

// Shows the TV keyboard as a dialog route on the navigator nearest `context`
// (closed-loop traversal, a tap outside closes it) and answers its handle;
// outside the TV layout, or without a navigator, it shows nothing and answers
// none. Its done key closes it and, after the frame, hands over the text.
std::shared_ptr<TvVirtualKeyboardHandle> showTvVirtualKeyboard(QQuickItem *context, bool tvLayout,
                                                               TvKeyboardRequest request, TvKeyLabels labels = {});

// Lays out the keyboard's texts in the TV layout (sizes 18 and 22, weight
// 800), so the first keyboard opens without filling the text layout caches;
// nothing outside the TV layout. Each caller calls it once in its life (the
// entry after the first frame, the main screen once it is up); a second call
// costs only the layouts, the caches being filled.
void warmUpTvVirtualKeyboardText(bool tvLayout);

} // namespace zorvan
