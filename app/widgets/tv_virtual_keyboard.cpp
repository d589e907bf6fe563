/*
 * Keeps the text, key grid and focus of a TV keyboard in one object and reports each change by
 * signal. The page builders fill m_rows, refreshRows() fits m_row and m_column to them, and
 * handleKey() turns keys into focus moves, presses of the focused key or direct typing. Edits work
 * at the end of m_text and meet in setText(), which emits textChanged. Rows exist only after
 * setUp() or setLabels().
 */
#include "app/widgets/tv_virtual_keyboard.h"

#include "app/focus/key_classification.h"

#include <QVariantMap>

#include <algorithm>

namespace zorvan {

namespace {

TvKey spacer()
{
    // The default type is spacer, so an empty key is a gap the focus steps over.
    return {};
}

TvKey fixed(const QString &label, TvKeyType type, int icon = 0)
{
    return {.label = label, .value = {}, .type = type, .icon = icon};
}

// One character key per character of `chars`, upper case letters under shift.
QList<TvKey> characters(const QString &chars, bool upper = false)
{
    QList<TvKey> keys;
    for (const QChar c : chars) {
        // Compares with a to z before raising the case, so digits and punctuation pass through
        // unchanged under shift.
        const QString value =
                upper && c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QString(c.toUpper()) : QString(c);
        keys.append({.label = value, .value = value, .type = TvKeyType::character});
    }
    return keys;
}

// Joins parts into one grid row. On the letter and symbol pages they must add up to 12 cells, for
// example 1 + 9 + 2 in the first symbol row, or the columns no longer line up between rows.
QList<TvKey> row(std::initializer_list<QList<TvKey>> parts)
{
    QList<TvKey> keys;
    for (const QList<TvKey> &part : parts)
        keys.append(part);
    return keys;
}

// Shared by the builders with fixed words, so new labels do not reach these four. handleKey() also
// uses `del` to erase for a physical keyboard.
const TvKey space = fixed(QStringLiteral("Space"), TvKeyType::space, 0xE256);
const TvKey del = fixed(QStringLiteral("Del"), TvKeyType::backspace, 0xE14A);
const TvKey line = fixed(QStringLiteral("Line"), TvKeyType::newline, 0xE31B);
const TvKey shiftKey = fixed(QStringLiteral("Shift"), TvKeyType::shift, 0xE5F2);

} // namespace

// Leaves the grid empty; until rows are built, selectedKey() gives nothing and the move methods
// return at once.
TvVirtualKeyboardState::TvVirtualKeyboardState(QObject *parent) : QObject(parent) {}

// Starts again on the letter page without shift, or on the number pad. m_text is not touched, so
// text set earlier stays.
void TvVirtualKeyboardState::setUp(TvKeyboardOptions options, TvKeyLabels labels)
{
    m_options = std::move(options);
    m_labels = std::move(labels);
    m_shift = false;
    m_symbolPage = false;
    refreshRows(true);
}

bool TvVirtualKeyboardState::isNumberKeyboard() const
{
    return m_options.keyboardType == TvKeyboardType::number || m_options.keyboardType == TvKeyboardType::phone;
}

bool TvVirtualKeyboardState::isMultiline() const
{
    // maxLines counts only when set: unset or 1 stays single-line, 4 is multiline. This decides
    // between Line and "&" on the letter page and what Enter does.
    return m_options.keyboardType == TvKeyboardType::multiline || (m_options.maxLines && *m_options.maxLines != 1);
}

TvKey TvVirtualKeyboardState::doneKey() const
{
    switch (m_options.textInputAction) {
    case TvTextInputAction::search:
        return fixed(m_labels.search, TvKeyType::done, 0xEF7A);
    case TvTextInputAction::next:
        return fixed(m_labels.next, TvKeyType::done, 0xE5C8);
    case TvTextInputAction::go:
        return fixed(m_labels.submit, TvKeyType::done, 0xEAC9);
    // Actions without a case above share the OK label; the type is done all the same, so the press
    // submits.
    default:
        return fixed(m_labels.ok, TvKeyType::done, 0xE668);
    }
}

QList<QList<TvKey>> TvVirtualKeyboardState::buildMainRows() const
{
    const TvKey clear = fixed(m_labels.clear, TvKeyType::clear, 0xE0B8);
    const TvKey cancel = fixed(m_labels.cancel, TvKeyType::cancel, 0xE5CD);
    // Has an icon but no label, whereas its counterpart on the symbol page has a label and no
    // icon. Both have the type symbols and flip the same flag.
    const TvKey symbols = fixed(QString(), TvKeyType::symbols, 0xE24A);
    return {
            row({{spacer()}, characters(QStringLiteral("1234567890")), {spacer()}}),
            row({{spacer()}, characters(QStringLiteral("qwertyuiop"), m_shift), {spacer()}}),
            row({{spacer()}, characters(QStringLiteral("asdfghjkl'"), m_shift), {spacer()}}),
            row({{symbols, shiftKey}, characters(QStringLiteral("zxcvbnm.-"), m_shift), {del}}),
            row({{spacer(), space},
                 characters(QStringLiteral("@#_/:=")),
                 {isMultiline() ? line : characters(QStringLiteral("&")).front(), clear, cancel, doneKey()}}),
    };
}

// One row shorter than the letter page, so refreshRows() has to clamp the row when switching here.
// Shift has no effect on this page.
QList<QList<TvKey>> TvVirtualKeyboardState::buildSymbolRows() const
{
    const TvKey letters = fixed(m_labels.letters, TvKeyType::symbols);
    const TvKey clear = fixed(m_labels.clear, TvKeyType::clear, 0xE0B8);
    const TvKey cancel = fixed(m_labels.cancel, TvKeyType::cancel, 0xE5CD);
    return {
            row({{letters}, characters(QStringLiteral("!?$%^*+=~")), {del, spacer()}}),
            row({{spacer()}, characters(QStringLiteral("`\\|;:\"'<>")), {spacer(), spacer()}}),
            row({{spacer()}, characters(QStringLiteral("[]{}(),.-")), {spacer(), spacer()}}),
            row({{spacer(), spacer(), space},
                 characters(QStringLiteral("@#_/")),
                 {clear, cancel, doneKey(), spacer(), spacer()}}),
    };
}

QList<QList<TvKey>> TvVirtualKeyboardState::buildNumberRows() const
{
    const TvKey clear = fixed(m_labels.clear, TvKeyType::clear, 0xE0B8);
    const TvKey cancel = fixed(m_labels.cancel, TvKeyType::cancel, 0xE5CD);
    return {
            characters(QStringLiteral("123")),
            characters(QStringLiteral("456")),
            characters(QStringLiteral("789")),
            row({{clear}, characters(QStringLiteral("0")), {del}}),
            row({{cancel}, characters(QStringLiteral(".")), {doneKey()}}),
    };
}

void TvVirtualKeyboardState::refreshRows(bool resetSelection)
{
    if (isNumberKeyboard())
        m_rows = buildNumberRows();
    else
        m_rows = m_symbolPage ? buildSymbolRows() : buildMainRows();
    if (resetSelection) {
        m_row = 0;
        m_column = firstFocusableColumn(0).value_or(0);
    } else {
        // From row 4 of the letter page to the four symbol rows this gives 3. The column is fitted
        // afterwards, since it depends on the row chosen here.
        m_row = std::clamp(m_row, 0, int(m_rows.size()) - 1);
        m_column = nearestFocusableColumn(m_row, m_column);
    }
    // Both signals go out after rows and focus are settled, so a slot on either one reads a
    // matching pair.
    Q_EMIT rowsChanged();
    Q_EMIT selectionChanged();
}

std::optional<int> TvVirtualKeyboardState::firstFocusableColumn(int rowIndex) const
{
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        return std::nullopt;
    const QList<TvKey> &keys = m_rows.at(rowIndex);
    for (int c = 0; c < keys.size(); ++c) {
        if (keys.at(c).type != TvKeyType::spacer)
            return c;
    }
    return std::nullopt;
}

int TvVirtualKeyboardState::nearestFocusableColumn(int rowIndex, int column) const
{
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        return column;
    const QList<TvKey> &keys = m_rows.at(rowIndex);
    const int length = int(keys.size());
    auto usable = [&](int c) { return c >= 0 && c < length && keys.at(c).type != TvKeyType::spacer; };
    if (usable(column))
        return column;
    // Widens the search by one column on each side and prefers the right. In the last symbol row,
    // column 0 finds a spacer at 1 and then Space at 2.
    for (int d = 1; d < length; ++d) {
        if (usable(column + d))
            return column + d;
        if (usable(column - d))
            return column - d;
    }
    return firstFocusableColumn(rowIndex).value_or(0);
}

QVariantList TvVirtualKeyboardState::keyRows() const
{
    QVariantList rows;
    for (const QList<TvKey> &keys : m_rows) {
        QVariantList cells;
        for (const TvKey &key : keys)
            cells.append(QVariantMap{{QStringLiteral("label"), key.label},
                                     {QStringLiteral("type"), int(key.type)},
                                     {QStringLiteral("icon"), key.icon}});
        // The QVariant wrapper keeps the row as one nested element; appending the list itself
        // would splice its cells into `rows` and lose the row boundaries.
        rows.append(QVariant(cells));
    }
    return rows;
}

std::optional<TvKey> TvVirtualKeyboardState::selectedKey() const
{
    // select() stores what it is given, so the range is checked here, before the key is read.
    if (m_row < 0 || m_row >= m_rows.size() || m_column < 0 || m_column >= m_rows.at(m_row).size())
        return std::nullopt;
    return m_rows.at(m_row).at(m_column);
}

void TvVirtualKeyboardState::setText(const QString &text)
{
    // Unchanged text sends no signal, so a listener that writes the same text back does not start
    // a loop.
    if (text == m_text)
        return;
    m_text = text;
    Q_EMIT textChanged(m_text);
}

void TvVirtualKeyboardState::setLabels(TvKeyLabels labels)
{
    // With no rows yet, even equal labels go on to build the grid, and the focus then starts at
    // the first key; a later change of words keeps the focus in place.
    if (labels == m_labels && !m_rows.isEmpty())
        return;
    m_labels = std::move(labels);
    refreshRows(m_rows.isEmpty());
}

void TvVirtualKeyboardState::select(int rowIndex, int column)
{
    m_row = rowIndex;
    m_column = column;
    Q_EMIT selectionChanged();
}

void TvVirtualKeyboardState::toggleShift()
{
    if (isNumberKeyboard())
        return;
    // Stays on until toggled again; typing a character does not release it.
    m_shift = !m_shift;
    refreshRows();
}

void TvVirtualKeyboardState::toggleSymbols()
{
    if (isNumberKeyboard())
        return;
    m_symbolPage = !m_symbolPage;
    refreshRows();
}

void TvVirtualKeyboardState::insert(const QString &value)
{
    QString next = m_text + value;
    // The value goes in whole or not at all. With a limit of 5, "abc" takes "de" but refuses
    // "def", as 6 is over the limit.
    if (m_options.maxLength && next.size() > *m_options.maxLength)
        return;
    setText(next);
}

void TvVirtualKeyboardState::activateSelected()
{
    // Holds a copy of the key, which survives the rebuild of m_rows that shift and symbols cause.
    if (const auto key = selectedKey())
        activate(*key);
}

void TvVirtualKeyboardState::activate(const TvKey &key)
{
    switch (key.type) {
    case TvKeyType::spacer:
        return;
    case TvKeyType::character:
        insert(key.value);
        return;
    case TvKeyType::shift:
        toggleShift();
        return;
    case TvKeyType::symbols:
        toggleSymbols();
        return;
    case TvKeyType::space:
        insert(QStringLiteral(" "));
        return;
    case TvKeyType::newline:
        insert(QStringLiteral("\n"));
        return;
    case TvKeyType::backspace:
        // QString::chopped() must not be asked for more characters than there are, so an empty
        // text is left alone.
        if (!m_text.isEmpty())
            setText(m_text.chopped(1));
        return;
    case TvKeyType::clear:
        setText(QString());
        return;
    case TvKeyType::cancel:
        Q_EMIT cancelRequested();
        return;
    case TvKeyType::done:
        Q_EMIT submitted(m_text);
        return;
    }
}

void TvVirtualKeyboardState::moveVertical(int delta)
{
    if (m_rows.isEmpty())
        return;
    const int count = int(m_rows.size());
    // Adding count before the second remainder keeps the result from going negative: up from row 0
    // of 4 gives -1, then 3.
    const int target = ((m_row + delta) % count + count) % count;
    select(target, nearestFocusableColumn(target, m_column));
}

void TvVirtualKeyboardState::moveHorizontal(int delta)
{
    if (m_rows.isEmpty())
        return;
    const QList<TvKey> &keys = m_rows.at(m_row);
    const int length = int(keys.size());
    int c = m_column;
    // Steps with wrap-around and skips spacers, at most once round the row. Right from column 10
    // of the top letter row passes 11 and 0 and selects 1; a row of spacers alone leaves the focus
    // where it is.
    for (int step = 0; step < length; ++step) {
        c = ((c + delta) % length + length) % length;
        if (keys.at(c).type != TvKeyType::spacer) {
            select(m_row, c);
            return;
        }
    }
}

KeyResult TvVirtualKeyboardState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isBackKey(key)) {
        if (event.isDown())
            m_backDown = true;
        // Cancels only when the press was seen here too, so the release of a Back press that began
        // elsewhere does not close the keyboard.
        if (event.isUp() && m_backDown) {
            m_backDown = false;
            Q_EMIT cancelRequested();
        }
        return KeyResult::handled;
    }
    // A physical keyboard types into the text.
    if (event.device == KeyDevice::keyboard && !event.isUp()) {
        // The text is edited at its end, with nothing after that point for Delete to remove, so
        // both keys erase the last character.
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            activate(del);
            return KeyResult::handled;
        }
        // Taken before the Select test below, so a physical Enter adds a line or submits and does
        // not press the focused key.
        if (isPhysicalKeyboardEnter(event)) {
            if (isMultiline())
                insert(QStringLiteral("\n"));
            else
                Q_EMIT submitted(m_text);
            return KeyResult::handled;
        }
        // Keys without printable text, such as arrows, fall through to the tests below and still
        // move the focus.
        if (!event.text.isEmpty() && event.text.at(0).isPrint()) {
            insert(event.text);
            return KeyResult::handled;
        }
    }
    if (isSelectKey(key)) {
        // Acts on the press alone, but other Select events count as handled too, so they go no
        // further.
        if (event.isDown())
            activateSelected();
        return KeyResult::handled;
    }
    // Arrows act on anything but a release, so holding one keeps the focus moving as long as
    // events arrive.
    if (event.isUp())
        return KeyResult::ignored;
    if (isUpKey(key) || isDownKey(key)) {
        moveVertical(isUpKey(key) ? -1 : 1);
        return KeyResult::handled;
    }
    if (isLeftKey(key) || isRightKey(key)) {
        moveHorizontal(isLeftKey(key) ? -1 : 1);
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

} // namespace zorvan
