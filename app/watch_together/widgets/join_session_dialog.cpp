/*
 * Keeps the room code field to its rules while the user types or pastes, checks the code on Join,
 * and shows the dialog that returns it. A typed edit goes from textChanged to applyFieldRules in a
 * later turn of the event loop, through the formatters and back into the controller; a paste
 * writes an already cleaned code directly. m_formatting marks the writes made here, so that they
 * do not schedule the rules again, and m_rulesPending folds several edits into one run. join
 * applies pending rules first, so it judges the text they leave.
 */
#include "app/watch_together/widgets/join_session_dialog.h"

#include "app/i18n/translations.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

namespace zorvan {

namespace {

// Plain ranges instead of QChar's letter and digit tests, which would also let through accented
// letters and the digits of other scripts.
bool isCodeCharacter(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9');
}

// Where `position` of `text` lands once the refused characters are gone.
int keptPosition(const QString &text, int position)
{
    if (position < 0)
        return position;
    // Counts the kept characters before the position: in "a-b c", position 4 has a and b before
    // it, so it becomes 2.
    int kept = 0;
    // A position past the end is cut to the text's length, which keeps at() in bounds.
    const int end = std::min<int>(position, int(text.size()));
    for (int i = 0; i < end; ++i) {
        if (isCodeCharacter(text.at(i)))
            ++kept;
    }
    return kept;
}

TextRange keptRange(const QString &text, TextRange range)
{
    if (!range.isValid())
        return range;
    return TextRange{keptPosition(text, range.start), keptPosition(text, range.end)};
}

} // namespace

TextEditingValue UpperCaseTextFormatter::formatEditUpdate(const TextEditingValue &oldValue,
                                                          const TextEditingValue &newValue)
{
    Q_UNUSED(oldValue);
    return TextEditingValue{newValue.text.toUpper(), newValue.selection, newValue.composing};
}

TextEditingValue sessionCodeCharactersOnly(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    Q_UNUSED(oldValue);
    QString kept;
    kept.reserve(newValue.text.size());
    for (QChar c : newValue.text) {
        if (isCodeCharacter(c))
            kept.append(c);
    }
    // Equal lengths mean that nothing was refused, so the edit goes back untouched, with its
    // ranges as they were.
    if (kept.size() == newValue.text.size())
        return newValue;
    // When every character being composed was refused, the range shrinks to a single point; it is
    // then reset, as nothing is left to compose.
    TextRange composing = keptRange(newValue.text, newValue.composing);
    if (composing.isValid() && composing.isCollapsed())
        composing = TextRange{};
    return TextEditingValue{kept, keptRange(newValue.text, newValue.selection), composing};
}

TextEditingValue formatSessionCodeEdit(const TextEditingValue &oldValue, const TextEditingValue &newValue)
{
    // The allow-list has to run first. Upper-casing can lengthen other text ("ß" becomes "SS"),
    // which would put the selection it passes on in the wrong place, and refused characters would
    // use up the length limit: "ab-cde" keeps all five letters only because the dash is gone
    // before the limit applies.
    TextEditingValue value = sessionCodeCharactersOnly(oldValue, newValue);
    value = UpperCaseTextFormatter::formatEditUpdate(oldValue, value);
    return lengthLimitingFormatter(kSessionCodeLength)(oldValue, value);
}

QString sessionCodeFromPastedText(const QString &text)
{
    QString code;
    for (QChar c : text) {
        if (isCodeCharacter(c))
            code.append(c);
    }
    // The cut comes after the filtering, so "ab-12 3z" gives "AB123".
    return code.toUpper().left(kSessionCodeLength);
}

JoinSessionDialogState::JoinSessionDialogState(const i18n::Translations &texts, QObject *parent)
    : QObject(parent), m_texts(texts)
{
    // The formatters get this as the old value of the first edit.
    m_lastValue = m_sessionIdController.value();
    connect(&m_sessionIdController, &TextEditingController::valueChanged, this, &JoinSessionDialogState::textChanged);
}

void JoinSessionDialogState::textChanged()
{
    // A write from applyFieldRules or pasteText already meets the rules; it is only recorded as
    // the old value for the next edit.
    if (m_formatting) {
        m_lastValue = m_sessionIdController.value();
        return;
    }
    // The editor reports an edit from inside its own change: a text written
    // back there would lose its caret, so the rules apply in the next turn.
    if (m_rulesPending)
        return;
    m_rulesPending = true;
    QMetaObject::invokeMethod(this, &JoinSessionDialogState::applyFieldRules, Qt::QueuedConnection);
}

void JoinSessionDialogState::applyFieldRules()
{
    // join can get here before the queued call does. That call still arrives later and reads the
    // controller afresh, so it works on the text of that moment.
    m_rulesPending = false;
    const TextEditingValue current = m_sessionIdController.value();
    TextEditingValue formatted = formatSessionCodeEdit(m_lastValue, current);
    // The editor may not have reported its caret for this edit yet; a text
    // the rules rewrote gets its caret at the end, where a code is typed.
    if (formatted.text != current.text) {
        const int end = int(formatted.text.size());
        formatted.selection = TextRange{end, end};
        formatted.composing = TextRange{};
    }
    m_lastValue = formatted;
    if (formatted != current) {
        m_formatting = true;
        m_sessionIdController.setValue(formatted);
        m_formatting = false;
    }
}

std::optional<QString> JoinSessionDialogState::validate(const QString &code) const
{
    if (code.isEmpty())
        return m_texts.watchTogether()->pleaseEnterCode();
    if (code.size() != kSessionCodeLength)
        return m_texts.watchTogether()->codeMustBe5Chars();
    return std::nullopt;
}

bool JoinSessionDialogState::join()
{
    if (m_rulesPending)
        applyFieldRules();
    const QString code = m_sessionIdController.text();
    const std::optional<QString> error = validate(code);
    // The signal is sent only when the error changes; a valid code after a failed try clears the
    // error here before the dialog closes.
    if (error != m_error) {
        m_error = error;
        Q_EMIT errorTextChanged();
    }
    if (error)
        return false;
    Q_EMIT accepted(code.toUpper());
    return true;
}

void JoinSessionDialogState::pasteFromClipboard()
{
    const QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard ? clipboard->text() : QString();
    // A null string counts as no text. An empty one is passed on, and pasteText drops it because
    // no code comes of it.
    pasteText(text.isNull() ? std::nullopt : std::optional<QString>(text));
}

void JoinSessionDialogState::pasteText(const std::optional<QString> &text)
{
    if (!text)
        return;
    const QString code = sessionCodeFromPastedText(*text);
    if (code.isEmpty())
        return;
    m_formatting = true;
    m_sessionIdController.setText(code);
    m_formatting = false;
    // The pasted code meets the rules, so join need not apply them first; a call queued by an
    // earlier edit may still run.
    m_rulesPending = false;
}

QCoro::Task<std::optional<QString>> showJoinSessionDialog(QQuickItem *context, const i18n::Translations &texts)
{
    // The state has no parent, so both the return and the exception path below delete it. The
    // QPointer turns null if it is destroyed during the wait, which keeps those paths from
    // touching a dead object.
    QPointer<JoinSessionDialogState> state = new JoinSessionDialogState(texts);
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.data())}};
    QVariant answer;
    try {
        answer = co_await showScopedDialog(
                context, QUrl(QStringLiteral("qrc:/Zorvan/watch_together/widgets/JoinSessionDialog.qml")), properties);
    } catch (...) {
        if (state)
            state->deleteLater();
        throw;
    }
    if (state)
        state->deleteLater();
    // Only a string answer is a code; an invalid QVariant, for example, gives none.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return answer.toString();
}

} // namespace zorvan
