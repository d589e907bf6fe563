/*
 * Computes and applies edits to a text field's value. An edit starts from a range, which backspace
 * and delete widen to whole grapheme clusters; the changed value then runs through the formatters
 * and the length limit before the controller stores it and emits its signals. With neither
 * formatters nor a limit, the text is changed in place instead. Offsets count UTF-16 units while
 * length limits count clusters, so the two must not be mixed.
 */
#include "app/widgets/text_input/text_editing_controller.h"

#include "app/utils/text/graphemes.h"

#include <algorithm>

namespace zorvan {

int graphemeCount(const QString &text)
{
    return graphemes::count(text);
}

TextInputFormatter lengthLimitingFormatter(int maxLength)
{
    return [maxLength](const TextEditingValue &oldValue, const TextEditingValue &newValue) {
        if (maxLength <= 0 || graphemeCount(newValue.text) <= maxLength)
            return newValue;
        // With a limit of 3, typing d at a caret in abc gives back the old value, caret included.
        // With a selection the edit may replace text, so it is cut instead of refused.
        if (graphemeCount(oldValue.text) == maxLength && oldValue.selection.isCollapsed())
            return oldValue;
        TextEditingValue cut = newValue;
        // Turns the cluster limit into a UTF-16 length: a limit of 2 on the letter a, a two-unit
        // emoji and the letter b keeps 3 units.
        const int length = int(graphemes::prefixLength(newValue.text, maxLength));
        cut.text.truncate(length);
        cut.selection = {std::min(cut.selection.start, length), std::min(cut.selection.end, length)};
        if (cut.composing.end > length)
            cut.composing = {};
        return cut;
    };
}

TextRange expandToGraphemeRange(const QString &text, TextRange range)
{
    if (text.isEmpty())
        return {};
    const int length = int(text.size());
    const int start = std::clamp(std::min(range.start, range.end), 0, length);
    const int end = std::clamp(std::max(range.start, range.end), 0, length);
    // A caret is not widened, even inside a cluster.
    if (start == end)
        return {start, end};
    const int expandedStart =
            graphemes::isBoundary(text, start) ? start : int(graphemes::previousBoundary(text, start));
    const int expandedEnd = graphemes::isBoundary(text, end) ? end : int(graphemes::nextBoundary(text, end));
    return {expandedStart, expandedEnd};
}

TextEditingController::TextEditingController(QObject *parent) : QObject(parent) {}

TextEditingController::TextEditingController(const QString &text, QObject *parent) : QObject(parent)
{
    m_value.text = text;
    m_value.selection = {int(text.size()), int(text.size())};
}

void TextEditingController::setValue(TextEditingValue value)
{
    // An editor reporting back the same value stops here, which keeps two-way updates from
    // circling.
    if (value == m_value)
        return;
    const bool textMoved = value.text != m_value.text;
    // Read before the value is overwritten, for the comparison in notifyValue(). Both ends are
    // ordered, so merely swapping base and extent emits only valueChanged().
    const int oldStart = selectionStart();
    const int oldEnd = selectionEnd();
    m_value = std::move(value);
    notifyValue(textMoved, oldStart, oldEnd);
}

void TextEditingController::notifyValue(bool textMoved, int oldSelectionStart, int oldSelectionEnd)
{
    Q_EMIT valueChanged();
    if (textMoved)
        Q_EMIT textChanged();
    if (selectionStart() != oldSelectionStart)
        Q_EMIT selectionStartChanged();
    if (selectionEnd() != oldSelectionEnd)
        Q_EMIT selectionEndChanged();
}

void TextEditingController::setText(const QString &text)
{
    setValue({.text = text, .selection = {int(text.size()), int(text.size())}, .composing = {}});
}

void TextEditingController::updateFromEditor(const QString &text, int selectionStart, int selectionEnd)
{
    setValue({.text = text, .selection = {selectionStart, selectionEnd}, .composing = {}});
}

// The range must be valid, ordered and inside the text: its length is taken as end minus start,
// with no clamping here.
void TextEditingController::replaceInPlace(TextRange range, const QString &replacement)
{
    const int oldStart = selectionStart();
    const int oldEnd = selectionEnd();
    m_value.text.replace(range.start, range.end - range.start, replacement);
    const int caret = range.start + int(replacement.size());
    m_value.selection = {caret, caret};
    m_value.composing = {};
    notifyValue(true, oldStart, oldEnd);
}

namespace text_edits {

TextRange keyboardEditRange(const TextEditingValue &value)
{
    const int length = int(value.text.size());
    const TextRange &selection = value.selection;
    if (!selection.isValid())
        return {length, length};
    // For abc with the caret at 0 this gives (3, 3); a real selection from 0 to 2 stays (0, 2).
    if (selection.isCollapsed() && selection.start == 0 && length > 0)
        return {length, length};
    return {std::min(selection.start, selection.end), std::max(selection.start, selection.end)};
}

TextRange fieldEditRange(const TextEditingValue &value)
{
    const int length = int(value.text.size());
    const TextRange &selection = value.selection;
    if (!selection.isValid())
        return {length, length};
    return {std::clamp(selection.start, 0, length), std::clamp(selection.end, 0, length)};
}

TextRange backspaceRange(const QString &text, TextRange range)
{
    if (range.start == 0 && range.end == 0)
        return {};
    // One UTF-16 unit before the caret is enough to ask for, as widening adds the rest: with the
    // caret at 3, after the letter a and a two-unit emoji, (2, 3) becomes (1, 3).
    const TextRange wanted = range.isCollapsed() ? TextRange{range.start - 1, range.end} : range;
    const TextRange expanded = expandToGraphemeRange(text, wanted);
    return expanded.isCollapsed() ? TextRange{} : expanded;
}

TextRange deleteForwardRange(const QString &text, TextRange range)
{
    if (range.isCollapsed() && range.start >= text.size())
        return {};
    const TextRange wanted = range.isCollapsed() ? TextRange{range.start, range.start + 1} : range;
    const TextRange expanded = expandToGraphemeRange(text, wanted);
    return expanded.isCollapsed() ? TextRange{} : expanded;
}

void replaceValue(TextEditingController &controller, TextEditingValue next, const EditRules &rules)
{
    // A reference to the controller's own value, so it holds the old text only until setValue();
    // that is why the change is worked out before that call.
    const TextEditingValue &before = controller.value();
    for (const TextInputFormatter &formatter : rules.formatters)
        next = formatter(before, next);
    // Runs last so that text added by a formatter counts towards the limit too.
    if (rules.maxLength > 0)
        next = lengthLimitingFormatter(rules.maxLength)(before, next);
    const bool changed = next.text != before.text;
    controller.setValue(std::move(next));
    if (changed && rules.onChanged)
        rules.onChanged(controller.text());
}

void replace(TextEditingController &controller, TextRange range, const QString &replacement, const EditRules &rules)
{
    if (rules.formatters.empty() && rules.maxLength <= 0) {
        // Nothing looks at the value before the edit: the text is changed where it is.
        const bool changed = QStringView(controller.text()).mid(range.start, range.end - range.start) != replacement;
        // The comparison above has to come first, since it looks at the very text this call
        // overwrites.
        controller.replaceInPlace(range, replacement);
        if (changed && rules.onChanged)
            rules.onChanged(controller.text());
        return;
    }
    TextEditingValue next = controller.value();
    next.text.replace(range.start, range.end - range.start, replacement);
    const int caret = range.start + int(replacement.size());
    next.selection = {caret, caret};
    next.composing = {};
    replaceValue(controller, std::move(next), rules);
}

void insert(TextEditingController &controller, TextRange range, const QString &text, const EditRules &rules)
{
    replace(controller, range, text, rules);
}

void backspace(TextEditingController &controller, TextRange range, const EditRules &rules)
{
    const TextRange cut = backspaceRange(controller.text(), range);
    // Nothing to remove comes back as (-1, -1), which must not reach replace() as an offset.
    if (cut.isValid())
        replace(controller, cut, QString(), rules);
}

void deleteForward(TextEditingController &controller, TextRange range, const EditRules &rules)
{
    const TextRange cut = deleteForwardRange(controller.text(), range);
    if (cut.isValid())
        replace(controller, cut, QString(), rules);
}

bool isControlCharacter(const QString &text)
{
    if (text.isEmpty())
        return false;
    // One other character is enough to answer no: a line break alone passes, a letter followed by
    // a line break does not.
    for (const char32_t c : text.toUcs4()) {
        if (c >= 32 && c != 127)
            return false;
    }
    return true;
}

} // namespace text_edits

} // namespace zorvan
