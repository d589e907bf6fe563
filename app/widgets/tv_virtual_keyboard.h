#pragma once

#include "app/focus/key_event.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

// What pressing a key of the TV keyboard does.
enum class TvKeyType { spacer, character, shift, symbols, space, newline, backspace, clear, cancel, done };

struct TvKey
{
    QString label;
    // What a character key inserts; empty for the others.
    QString value;
    TvKeyType type = TvKeyType::spacer;
    // A code point of the rounded icon font, or 0.
    int icon = 0;
    bool operator==(const TvKey &) const = default;
};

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

// The TV keyboard's key grid and text: the letter page (five rows of 12), the
// symbol page (four rows of 12), the number page (five rows of 3), shift, the
// selected cell kept on a usable key when the page changes, and the editing a
// pressed key does. TvVirtualKeyboard.qml draws it. UI thread only.
class TvVirtualKeyboardState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int selectedRow READ selectedRow NOTIFY selectionChanged)
    Q_PROPERTY(int selectedColumn READ selectedColumn NOTIFY selectionChanged)
    Q_PROPERTY(bool shift READ shift NOTIFY rowsChanged)
    Q_PROPERTY(bool symbolPage READ symbolPage NOTIFY rowsChanged)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY rowsChanged)
    // Rows of keys for QML: lists of {label, type, icon}.
    Q_PROPERTY(QVariantList keyRows READ keyRows NOTIFY rowsChanged)

public:
    explicit TvVirtualKeyboardState(QObject *parent = nullptr);
    // Builds the first rows and selects the first key.
    void setUp(TvKeyboardOptions options, TvKeyLabels labels = {});

    const QList<QList<TvKey>> &rows() const { return m_rows; }
    QVariantList keyRows() const;
    int selectedRow() const { return m_row; }
    int selectedColumn() const { return m_column; }
    std::optional<TvKey> selectedKey() const;
    bool shift() const { return m_shift; }
    bool symbolPage() const { return m_symbolPage; }
    bool isNumberKeyboard() const;
    bool isMultiline() const;
    int columnCount() const { return isNumberKeyboard() ? 3 : 12; }
    QString text() const { return m_text; }
    void setText(const QString &text);

    // New words (a change of language): relabels the keys, the selection stays.
    void setLabels(TvKeyLabels labels);
    Q_INVOKABLE void select(int row, int column);
    Q_INVOKABLE void toggleShift();
    Q_INVOKABLE void toggleSymbols();

    // The first key of `row` that is not a spacer.
    std::optional<int> firstFocusableColumn(int row) const;
    // The key nearest `column` in `row` that is not a spacer (right first).
    int nearestFocusableColumn(int row, int column) const;

    // Presses the selected key (Select).
    Q_INVOKABLE void activateSelected();
    // A tap outside the keyboard.
    Q_INVOKABLE void cancel() { Q_EMIT cancelRequested(); }
    void activate(const TvKey &key);
    // The keyboard's keys: Back closes it on key-up, Select presses the key,
    // the arrows move the selection (rows wrap, columns skip spacers and
    // wrap), a physical keyboard types. Handled or ignored.
    KeyResult handleKey(const AppKeyEvent &event);

Q_SIGNALS:
    void textChanged(const QString &text);
    void selectionChanged();
    void rowsChanged();
    // Cancel or Back: the keyboard closes without a result.
    void cancelRequested();
    // Done: the keyboard closes and the field gets the text.
    void submitted(const QString &text);

private:
    void refreshRows(bool resetSelection = false);
    QList<QList<TvKey>> buildMainRows() const;
    QList<QList<TvKey>> buildSymbolRows() const;
    QList<QList<TvKey>> buildNumberRows() const;
    TvKey doneKey() const;
    void insert(const QString &value);
    void moveVertical(int delta);
    void moveHorizontal(int delta);

    TvKeyboardOptions m_options;
    TvKeyLabels m_labels;
    QList<QList<TvKey>> m_rows;
    int m_row = 0;
    int m_column = 0;
    bool m_shift = false;
    bool m_symbolPage = false;
    bool m_backDown = false;
    QString m_text;
};

class Navigator;
class TvVirtualKeyboardHandle;
struct TvKeyboardRequest;

// Shows the TV keyboard as a dialog route on the navigator nearest `context`
// (closed-loop traversal, a tap outside closes it) and answers its handle;
// outside the TV layout, or without a navigator, it shows nothing and answers
// none. Its done key closes it and, after the frame, hands over the text.
std::shared_ptr<TvVirtualKeyboardHandle> showTvVirtualKeyboard(QQuickItem *context, bool tvLayout,
                                                               TvKeyboardRequest request, TvKeyLabels labels = {},
                                                               QString initialText = {});

} // namespace zorvan
