/*
 * Builds the key grid of the TV keyboard and turns remote, touch and hardware key input into edits
 * of a text controller. setUp() stores the options and calls refreshRows(), which picks a page
 * builder, settles the focus, wraps each key in a TvKeyCell and announces the new rows. Arrows
 * move the shared TvKeyFocus, while Select and taps run through selectedKey() to activate(), which
 * edits the text, switches the page or emits a signal. Until setUp() or setLabels() has built rows
 * there is no key to press. Closing and submitting are signals for the owner to act on.
 */
#include "app/widgets/text_input/tv_virtual_keyboard.h"
#include "app/widgets/followed_rows.h"

#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"

#include <QFont>
#include <QTextLayout>
#include <QVariantMap>
#include <utility>

#include <algorithm>

namespace zorvan {

namespace {

TvKey spacer()
{
    // A default key has type spacer, which is what the focus searches skip and activate() ignores.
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
        // Only a to z change under shift, so the apostrophe, full stop and hyphen in the letter
        // rows stay as they are. Label and value are the same string, so a key inserts exactly
        // what it shows.
        const QString value =
                upper && c >= QLatin1Char('a') && c <= QLatin1Char('z') ? QString(c.toUpper()) : QString(c);
        keys.append({.label = value, .value = value, .type = TvKeyType::character});
    }
    return keys;
}

// Joins the parts of one grid row from left to right. The parts have to add up to columnCount():
// the shift row is 2 + 9 + 1 = 12, the bottom letter row 2 + 6 + 4 = 12.
QList<TvKey> row(std::initializer_list<QList<TvKey>> parts)
{
    QList<TvKey> keys;
    for (const QList<TvKey> &part : parts)
        keys.append(part);
    return keys;
}

// These four keys are shared by the builders and carry fixed words; setLabels() does not relabel
// them.
const TvKey space = fixed(QStringLiteral("Space"), TvKeyType::space, 0xE256);
const TvKey del = fixed(QStringLiteral("Del"), TvKeyType::backspace, 0xE14A);
const TvKey line = fixed(QStringLiteral("Line"), TvKeyType::newline, 0xE31B);
const TvKey shiftKey = fixed(QStringLiteral("Shift"), TvKeyType::shift, 0xE5F2);

} // namespace

void TvKeyFocus::set(int row, int column)
{
    if (row == m_row && column == m_column)
        return;
    m_row = row;
    m_column = column;
    // Emitted after both fields are stored, so a listener never sees the new row with the old
    // column.
    Q_EMIT changed();
}

// A cell is bound to one grid position for life, and its selector compares that position with the
// focus. It holds a reference to `focus`, which therefore has to outlive the use of the cell.
TvKeyCell::TvKeyCell(TvKey key, int row, int column, TvKeyFocus &focus, QObject *parent)
    : QObject(parent),
      m_key(std::move(key)),
      m_row(row),
      m_column(column),
      m_focused(
              &focus, &TvKeyFocus::changed,
              [&focus, row, column] { return focus.row() == row && focus.column() == column; },
              [this](const bool &) { Q_EMIT focusedChanged(); })
{}

TvVirtualKeyboardState::TvVirtualKeyboardState(QObject *parent) : QObject(parent)
{
    // A focus move reaches QML twice: here as selectionChanged for the whole grid, and through
    // each cell's own selector for its focused flag.
    connect(&m_focus, &TvKeyFocus::changed, this, &TvVirtualKeyboardState::selectionChanged);
    connect(&m_ownController, &TextEditingController::valueChanged, this, &TvVirtualKeyboardState::previewChanged);
    // The model is filled from keyRows() and tied to rowsChanged, so m_cells must be complete
    // before that signal goes out.
    m_keyRowModel = followedRows(this, &TvVirtualKeyboardState::keyRows, &TvVirtualKeyboardState::rowsChanged);
}

void TvVirtualKeyboardState::setUp(TvKeyboardOptions options, TvKeyLabels labels, TextEditingController *controller,
                                   text_edits::EditRules rules, QString hintText)
{
    m_options = std::move(options);
    m_labels = std::move(labels);
    m_rules = std::move(rules);
    // A rule limit of 0 or less counts as unset, and then the option's limit steps in. With an
    // option of 20, a rule of 0 becomes 20 while a rule of 10 stays 10.
    if (m_rules.maxLength <= 0 && m_options.maxLength)
        m_rules.maxLength = *m_options.maxLength;
    m_hintText = std::move(hintText);
    // A null controller, or the one already in use, leaves the connection alone. Otherwise the
    // former controller is disconnected first, or its later changes would still refresh a preview
    // that no longer shows its text.
    if (controller && controller != m_controller) {
        disconnect(m_controller, nullptr, this, nullptr);
        m_controller = controller;
        connect(m_controller, &TextEditingController::valueChanged, this, &TvVirtualKeyboardState::previewChanged);
    }
    // Both flags are reset before refreshRows(), because the builders read them to choose the page
    // and the letter case.
    m_shift = false;
    m_symbolPage = false;
    refreshRows(true);
    // The hint, the obscuring or the controller may have changed without any valueChanged, so the
    // preview is refreshed by hand.
    Q_EMIT previewChanged();
}

QString TvVirtualKeyboardState::previewText() const
{
    const QString &text = m_controller->text();
    // The empty case comes before the obscuring, so the hint stays readable in an obscured field.
    if (text.isEmpty())
        return m_hintText;
    return m_options.obscureText ? QString(text.size(), QLatin1Char('*')) : text;
}

bool TvVirtualKeyboardState::isNumberKeyboard() const
{
    return m_options.keyboardType == TvKeyboardType::number || m_options.keyboardType == TvKeyboardType::phone;
}

bool TvVirtualKeyboardState::isMultiline() const
{
    // An unset maxLines does not make the field multiline by itself; a set value other than 1
    // does, so 3 gives a Line key and 1 does not.
    return m_options.keyboardType == TvKeyboardType::multiline || (m_options.maxLines && *m_options.maxLines != 1);
}

// Only the label and icon depend on the action. The key type is done in each case, so pressing it
// ends in submit(); actions without a case of their own show the OK label.
TvKey TvVirtualKeyboardState::doneKey() const
{
    switch (m_options.textInputAction) {
    case TvTextInputAction::search:
        return fixed(m_labels.search, TvKeyType::done, 0xEF7A);
    case TvTextInputAction::next:
        return fixed(m_labels.next, TvKeyType::done, 0xE5C8);
    case TvTextInputAction::go:
        return fixed(m_labels.submit, TvKeyType::done, 0xEAC9);
    default:
        return fixed(m_labels.ok, TvKeyType::done, 0xE668);
    }
}

// The letter page. Spacers pad the shorter rows so that each has 12 cells and a column number
// means the same place in all of them. In the bottom row, column 8 holds Line when multiline and
// "&" otherwise, so the width does not depend on the field.
QList<QList<TvKey>> TvVirtualKeyboardState::buildMainRows() const
{
    const TvKey clear = fixed(m_labels.clear, TvKeyType::clear, 0xE0B8);
    const TvKey cancel = fixed(m_labels.cancel, TvKeyType::cancel, 0xE5CD);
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

QList<QList<TvKey>> TvVirtualKeyboardState::buildSymbolRows() const
{
    // Has the same type as the symbols key of the letter page, so one toggle leads both ways.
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

// The number pad has no spacers, shift or page key, which is why toggleShift() and toggleSymbols()
// do nothing while it is up.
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

// Rebuilds the grid from the options, labels, shift and page. The order matters: new rows, then
// the focus fitted to them, then new cells, then the signal, and only then the disposal of the old
// cells.
void TvVirtualKeyboardState::refreshRows(bool resetSelection)
{
    if (isNumberKeyboard())
        m_rows = buildNumberRows();
    else
        m_rows = m_symbolPage ? buildSymbolRows() : buildMainRows();
    int row = 0;
    int column = 0;
    if (resetSelection) {
        column = firstFocusableColumn(0).value_or(0);
    } else {
        // The new page may have fewer rows: from row 4 of the letter page the focus is clamped to
        // row 3 of the symbol page. The upper bound is not negative, since each builder returns at
        // least four rows.
        row = std::clamp(m_focus.row(), 0, int(m_rows.size()) - 1);
        column = nearestFocusableColumn(row, m_focus.column());
    }
    // The focus settles before the new cells are made, so they start from its final position. A
    // selectionChanged slot running now gets new keys from selectedKey() but still the former
    // cells from cell().
    m_focus.set(row, column);
    const QList<QList<TvKeyCell *>> shown = std::exchange(m_cells, {});
    // m_cells mirrors m_rows index for index. The cells are children of this object, so those
    // still alive go with it.
    for (int r = 0; r < m_rows.size(); ++r) {
        QList<TvKeyCell *> cells;
        for (int c = 0; c < m_rows.at(r).size(); ++c)
            cells.append(new TvKeyCell(m_rows.at(r).at(c), r, c, m_focus, this));
        m_cells.append(cells);
    }
    Q_EMIT rowsChanged();
    // The cells shown until now go once the views have let go of their
    // delegates, which would otherwise read a deleted cell as null.
    for (const QList<TvKeyCell *> &cells : shown) {
        for (TvKeyCell *cell : cells)
            cell->deleteLater();
    }
}

// Gives 1 for the top letter row, where column 0 is a spacer, and nothing for a row outside the
// grid or made of spacers alone.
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
    // Searches outwards, the right side first at each distance. In the last symbol row, where
    // columns 10 and 11 are spacers, a start at 11 tries 12 and 10, then 13 and 9, and settles on
    // 9.
    for (int d = 1; d < length; ++d) {
        if (usable(column + d))
            return column + d;
        if (usable(column - d))
            return column - d;
    }
    // Reached when the column lies too far outside the row: column 11 asked of a row of 3 tries
    // distances 1 and 2 only and falls back to the first usable key.
    return firstFocusableColumn(rowIndex).value_or(0);
}

// Scans from `start`, which is itself a candidate, and stops at the row's edge; wrapping is left
// to the caller. `step` must not be 0, or a start on a spacer would loop forever.
std::optional<int> TvVirtualKeyboardState::nextFocusableColumn(int rowIndex, int start, int step) const
{
    if (rowIndex < 0 || rowIndex >= m_rows.size())
        return std::nullopt;
    const QList<TvKey> &keys = m_rows.at(rowIndex);
    for (int c = start; c >= 0 && c < keys.size(); c += step) {
        if (keys.at(c).type != TvKeyType::spacer)
            return c;
    }
    return std::nullopt;
}

QVariantList TvVirtualKeyboardState::keyRows() const
{
    QVariantList rows;
    for (const QList<TvKeyCell *> &cells : m_cells) {
        QVariantList row;
        for (TvKeyCell *cell : cells)
            row.append(QVariant::fromValue(cell));
        rows.append(QVariantMap{{QStringLiteral("keys"), row}});
    }
    return rows;
}

// The pointer is good until the next refreshRows(), which schedules the cell for deletion, so
// don't keep it across a page, shift or label change.
TvKeyCell *TvVirtualKeyboardState::cell(int row, int column) const
{
    if (row < 0 || row >= m_cells.size() || column < 0 || column >= m_cells.at(row).size())
        return nullptr;
    return m_cells.at(row).at(column);
}

std::optional<TvKey> TvVirtualKeyboardState::selectedKey() const
{
    const int row = m_focus.row();
    const int column = m_focus.column();
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_rows.at(row).size())
        return std::nullopt;
    return m_rows.at(row).at(column);
}

void TvVirtualKeyboardState::setLabels(TvKeyLabels labels)
{
    // Equal labels are skipped only once rows exist; before that even the default words must build
    // the first grid.
    if (labels == m_labels && !m_rows.isEmpty())
        return;
    m_labels = std::move(labels);
    refreshRows(m_rows.isEmpty());
}

// Takes the position as given, without checking for the grid's edge or a spacer. selectedKey()
// does the range check later, and activating a spacer does nothing.
void TvVirtualKeyboardState::select(int rowIndex, int column)
{
    m_focus.set(rowIndex, column);
}

void TvVirtualKeyboardState::tap(int rowIndex, int column)
{
    select(rowIndex, column);
    activateSelected();
}

void TvVirtualKeyboardState::toggleShift()
{
    if (isNumberKeyboard())
        return;
    // Shift is a lock: typing a character leaves it on until the key is pressed again. It also
    // outlasts a visit to the symbol page.
    m_shift = !m_shift;
    refreshRows();
}

void TvVirtualKeyboardState::toggleSymbols()
{
    if (isNumberKeyboard())
        return;
    m_symbolPage = !m_symbolPage;
    // The focus keeps its position where it can. The symbols key sits at row 3, column 0, which is
    // a spacer on the symbol page, so the focus lands on Space in column 2; coming back from the
    // letters key at row 0, column 0 it lands on "1".
    refreshRows();
}

void TvVirtualKeyboardState::insert(const QString &value)
{
    // The edit range is worked out afresh from the controller's current value for each edit, so a
    // change made elsewhere in between is respected.
    text_edits::insert(*m_controller, text_edits::keyboardEditRange(m_controller->value()), value, m_rules);
}

void TvVirtualKeyboardState::backspace()
{
    text_edits::backspace(*m_controller, text_edits::keyboardEditRange(m_controller->value()), m_rules);
}

void TvVirtualKeyboardState::deleteForward()
{
    text_edits::deleteForward(*m_controller, text_edits::keyboardEditRange(m_controller->value()), m_rules);
}

void TvVirtualKeyboardState::clear()
{
    // Goes through the same edit rules as typing instead of setting the controller's text
    // directly.
    text_edits::replaceValue(*m_controller, TextEditingValue{}, m_rules);
}

void TvVirtualKeyboardState::submit()
{
    // Hands over the real text, also when the preview shows asterisks, and leaves the controller
    // unchanged.
    Q_EMIT submitted(m_controller->text());
}

void TvVirtualKeyboardState::activateSelected()
{
    // selectedKey() returns a copy, so the key stays valid while a shift or symbols press replaces
    // m_rows.
    if (const auto key = selectedKey())
        activate(*key);
}

void TvVirtualKeyboardState::activate(const TvKey &key)
{
    // Names each KeyType and has no default, so a compiler that checks enum switches points here
    // when a type is added.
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
        backspace();
        return;
    case TvKeyType::clear:
        clear();
        return;
    case TvKeyType::cancel:
        Q_EMIT closeRequested();
        return;
    case TvKeyType::done:
        submit();
        return;
    }
}

void TvVirtualKeyboardState::moveVertical(int delta)
{
    if (m_rows.isEmpty())
        return;
    const int count = int(m_rows.size());
    // The remainder of a negative number is negative in C++, hence the second step: up from row 0
    // of 5 gives -1, then 4. The column left behind is not remembered: down from Done at column 11
    // lands on "0" at column 10, and up again lands on Cancel.
    const int target = ((m_focus.row() + delta) % count + count) % count;
    select(target, nearestFocusableColumn(target, m_focus.column()));
}

void TvVirtualKeyboardState::moveHorizontal(int delta)
{
    const int row = m_focus.row();
    if (row < 0 || row >= m_rows.size())
        return;
    // Looks beyond the current key first, then once more from the opposite edge. Right from column
    // 10 of the top letter row meets the spacer at 11, restarts at 0 and stops at 1.
    std::optional<int> column = nextFocusableColumn(row, m_focus.column() + delta, delta);
    if (!column)
        column = nextFocusableColumn(row, delta > 0 ? 0 : int(m_rows.at(row).size()) - 1, delta);
    if (column)
        select(row, *column);
}

namespace {

// A character a key event types: not empty, not a reserved key, not control.
bool typesCharacter(const AppKeyEvent &event)
{
    // Qt gives keys such as Enter and Escape a control character as their text, so text alone does
    // not prove that something was typed.
    return !event.text.isEmpty() && !isReservedControlKey(event.logicalKey)
            && !text_edits::isControlCharacter(event.text);
}

} // namespace

// Takes only the edits of a hardware keyboard and asks to close after each. Arrows and a
// single-line Enter return false, so handleKey() can move the focus or submit.
bool TvVirtualKeyboardState::handlePhysicalKeyboardTextInput(const AppKeyEvent &event)
{
    if (event.device != KeyDevice::keyboard)
        return false;
    const int key = event.logicalKey;
    if (key == Qt::Key_Backspace)
        backspace();
    else if (key == Qt::Key_Delete)
        deleteForward();
    else if (isPhysicalKeyboardEnter(event) && isMultiline())
        insert(QStringLiteral("\n"));
    else if (typesCharacter(event))
        insert(event.text);
    else
        return false;
    // Typing goes on in the field itself.
    Q_EMIT closeRequested();
    return true;
}

KeyResult TvVirtualKeyboardState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isBackKey(key)) {
        // Closes on the release, so that the release of the same press does not reach whatever
        // takes the focus afterwards. The press is swallowed as well.
        if (event.isUp())
            Q_EMIT closeRequested();
        return KeyResult::handled;
    }
    // Tested before releases are dropped below, so that handleOneShotSelect() can follow a press
    // to its end.
    if (isTvSelectEvent(event))
        return handleOneShotSelect(event, [this] { activateSelected(); });
    if (event.isUp())
        return KeyResult::ignored;
    if (handlePhysicalKeyboardTextInput(event))
        return KeyResult::handled;
    // A hardware keyboard's Backspace has been dealt with above, so this is the key from another
    // device: it edits and the keyboard stays open. The same holds for Delete.
    if (key == Qt::Key_Backspace) {
        backspace();
        return KeyResult::handled;
    }
    if (key == Qt::Key_Delete) {
        deleteForward();
        return KeyResult::handled;
    }
    if (isPhysicalKeyboardEnter(event)) {
        if (isMultiline())
            insert(QStringLiteral("\n"));
        else if (event.isDown())
            submit();
        return KeyResult::handled;
    }
    if (isDpadDirection(key)) {
        if (isUpKey(key) || isDownKey(key))
            moveVertical(isUpKey(key) ? -1 : 1);
        else
            moveHorizontal(isLeftKey(key) ? -1 : 1);
        return KeyResult::handled;
    }
    if (!typesCharacter(event))
        return KeyResult::ignored;
    insert(event.text);
    return KeyResult::handled;
}

// Lays out four texts at two sizes, eight layouts in all, and throws them away; the gain is what
// Qt's font caches keep. It uses QFont, so the application object must exist.
void warmUpTvVirtualKeyboardText(bool tvLayout)
{
    if (!tvLayout)
        return;
    const QString texts[] = {
            QStringLiteral("abcdefghijklmnopqrstuvwxyz"),
            QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ"),
            QStringLiteral("0123456789 @#_/:=&-+()[]{}<>!?'\".,;*%\\^~|"),
            QStringLiteral("Space Del Line Shift Symbols Done Cancel Clear Search Next Go"),
    };
    for (const int size : {18, 22}) {
        QFont font;
        font.setPixelSize(size);
        font.setWeight(QFont::ExtraBold);
        for (const QString &text : texts) {
            QTextLayout layout(text, font);
            layout.setTextOption(QTextOption(Qt::AlignLeft));
            layout.beginLayout();
            // Creating the line is what has the text shaped; constructing the QTextLayout alone
            // would not do it.
            layout.createLine();
            layout.endLayout();
        }
    }
}

} // namespace zorvan
