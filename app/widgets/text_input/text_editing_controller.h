#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <algorithm>

#include <functional>
#include <vector>

namespace zorvan {

// A range of UTF-16 offsets; start and end -1 is no range.
struct TextRange
{
    int start = -1;
    int end = -1;
    bool isValid() const { return start >= 0 && end >= 0; }
    bool isCollapsed() const { return start == end; }
    bool operator==(const TextRange &) const = default;
};

// What a text field holds: its text, the selection (base and extent, -1 for
// none; collapsed is a caret) and the range an input method is composing.
struct TextEditingValue
{
    QString text;
    TextRange selection;
    TextRange composing;
    bool operator==(const TextEditingValue &) const = default;
};

// Rewrites an edit: gets the value before it and the value so far, answers
// the value to keep.
using TextInputFormatter = std::function<TextEditingValue(const TextEditingValue &, const TextEditingValue &)>;

// Keeps a text to `maxLength` grapheme clusters: an edit that would pass it is
// refused when the text was already full, else cut to the limit.
TextInputFormatter lengthLimitingFormatter(int maxLength);
int graphemeCount(const QString &text);

// `range` clamped into the text, ordered and, when not empty, widened to whole
// grapheme clusters; the empty range (-1, -1) for an empty text. Looks only at
// the clusters around the range, so its cost does not grow with the text.
TextRange expandToGraphemeRange(const QString &text, TextRange range);

// The text of one field, shared by the field in QML and whatever edits it for
// the user (the TV keyboard): one value, one change signal for the whole of
// it, then one for each of its properties that moved. UI thread only.
class TextEditingController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int selectionStart READ selectionStart NOTIFY selectionStartChanged)
    Q_PROPERTY(int selectionEnd READ selectionEnd NOTIFY selectionEndChanged)

public:
    explicit TextEditingController(QObject *parent = nullptr);
    explicit TextEditingController(const QString &text, QObject *parent = nullptr);

    const TextEditingValue &value() const { return m_value; }
    void setValue(TextEditingValue value);
    const QString &text() const { return m_value.text; }
    // A new text with the caret at its end.
    void setText(const QString &text);
    int selectionStart() const { return std::min(m_value.selection.start, m_value.selection.end); }
    int selectionEnd() const { return std::max(m_value.selection.start, m_value.selection.end); }
    // The field's own editor moved the caret or changed the text.
    Q_INVOKABLE void updateFromEditor(const QString &text, int selectionStart, int selectionEnd);
    Q_INVOKABLE void clear() { setText(QString()); }

    // Replaces `range` of the text by `replacement` in place (no copy of the
    // text) with the caret after it, when nothing needs the value before the edit.
    void replaceInPlace(TextRange range, const QString &replacement);

Q_SIGNALS:
    // The text, the selection or the composing range changed.
    void valueChanged();
    // After valueChanged(), each only when its property moved.
    void textChanged();
    void selectionStartChanged();
    void selectionEndChanged();

private:
    // Tells the value changed, then the properties that differ from those given.
    void notifyValue(bool textMoved, int oldSelectionStart, int oldSelectionEnd);

    TextEditingValue m_value;
};

// One edit of a field, as the TV keyboard and the TV field host make them:
// the edit range, the grapheme-aware changes and the formatter chain.
namespace text_edits {

// The keyboard's range: no selection, or a caret at the very start of a
// non-empty text, edit at the end; else the ordered selection.
TextRange keyboardEditRange(const TextEditingValue &value);
// The field's range: no selection edits at the end; else the selection clamped.
TextRange fieldEditRange(const TextEditingValue &value);

// What Backspace and Delete remove from `range`: one grapheme cluster before
// (after) a caret, or the selection widened to clusters; empty for nothing.
TextRange backspaceRange(const QString &text, TextRange range);
TextRange deleteForwardRange(const QString &text, TextRange range);

struct EditRules
{
    std::vector<TextInputFormatter> formatters;
    // A length limiter after the formatters when above 0.
    int maxLength = 0;
    std::function<void(const QString &)> onChanged;
};

// Puts `replacement` over `range` with the caret after it, through the
// formatters; onChanged gets the text when it changed.
void replace(TextEditingController &controller, TextRange range, const QString &replacement, const EditRules &rules);
void insert(TextEditingController &controller, TextRange range, const QString &text, const EditRules &rules);
void backspace(TextEditingController &controller, TextRange range, const EditRules &rules);
void deleteForward(TextEditingController &controller, TextRange range, const EditRules &rules);
// Stores `next` through the formatters (the value before it is the
// controller's); onChanged gets the text when it changed.
void replaceValue(TextEditingController &controller, TextEditingValue next, const EditRules &rules);

// Every code point below 32 or 127.
bool isControlCharacter(const QString &text);

} // namespace text_edits

} // namespace zorvan
