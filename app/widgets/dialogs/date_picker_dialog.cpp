/*
 * Holds the date picker's chosen day and shown month, and converts dates to and from the text the
 * dialog closes with. Paging and D-pad moves are clamped into the range, while a day chosen in the
 * grid is refused outside it; all of them end in setSelected, which keeps the shown month on the
 * chosen day. showDatePickerDialog owns the state around the wait and parses the answer.
 */
#include "app/widgets/dialogs/date_picker_dialog.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QLocale>
#include <QPointer>
#include <QRegularExpression>

#include <algorithm>

namespace zorvan {

std::optional<QDate> parsePickerDate(const QString &text)
{
    // The pattern checks only the shape, and one-digit months and days pass; QDate then rejects
    // days that do not exist, such as 2023-02-30.
    static const QRegularExpression pattern(QStringLiteral("^(-?\\d{1,6})-(\\d{1,2})-(\\d{1,2})$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString formatPickerDate(QDate date)
{
    return QString::number(date.year()) + u'-' + padNumber(date.month(), 2) + u'-' + padNumber(date.day(), 2);
}

DatePickerDialogState::DatePickerDialogState(DatePickerRequest request, QString cancelText, QString confirmText,
                                             QObject *parent)
    : QObject(parent),
      m_request(std::move(request)),
      m_cancelText(std::move(cancelText)),
      m_confirmText(std::move(confirmText))
{
    // An invalid initial date falls back to the first date, and either one is still clamped.
    m_selected = clamp(m_request.initialDate.isValid() ? m_request.initialDate : m_request.firstDate);
    m_shown = QDate(m_selected.year(), m_selected.month(), 1);
}

QDate DatePickerDialogState::clamp(QDate date) const
{
    // An invalid bound counts as no bound on that side.
    if (m_request.firstDate.isValid() && date < m_request.firstDate)
        return m_request.firstDate;
    if (m_request.lastDate.isValid() && date > m_request.lastDate)
        return m_request.lastDate;
    return date;
}

QString DatePickerDialogState::selectedText() const
{
    return QLocale().toString(m_selected, QLocale::LongFormat);
}

QString DatePickerDialogState::shownMonthTitle() const
{
    return QLocale().standaloneMonthName(m_shown.month()) + u' ' + QString::number(m_shown.year());
}

bool DatePickerDialogState::canShowPrevious() const
{
    // m_shown is the first of its month: with a first date of 10 March, 1 March is not after it,
    // so March is the earliest month, while 1 April still allows going back.
    return !m_request.firstDate.isValid() || m_shown > m_request.firstDate;
}

bool DatePickerDialogState::canShowNext() const
{
    // One selectable day in the next month is enough: with a last date of 1 April, March can still
    // page on.
    return !m_request.lastDate.isValid() || m_shown.addMonths(1) <= m_request.lastDate;
}

bool DatePickerDialogState::isSelectable(QDate date) const
{
    return date.isValid() && clamp(date) == date;
}

void DatePickerDialogState::setSelected(QDate date)
{
    const QDate shown(date.year(), date.month(), 1);
    if (date == m_selected && shown == m_shown)
        return;
    const bool dateMoved = date != m_selected;
    const bool monthMoved = shown != m_shown;
    // Both fields change before any signal, so handlers never see a new day with the old month.
    m_selected = date;
    m_shown = shown;
    if (dateMoved)
        Q_EMIT selectionChanged();
    if (monthMoved) {
        Q_EMIT shownMonthChanged();
        Q_EMIT pagingChanged();
    }
}

bool DatePickerDialogState::select(QDate date)
{
    if (!isSelectable(date))
        return false;
    setSelected(date);
    return true;
}

void DatePickerDialogState::showMonthOffset(int months)
{
    const QDate target = m_shown.addMonths(months);
    // The day is cut to the target month's length: 31 January moved by one month gives 28 February
    // 2023, and the next move starts from the 28th. The clamp can then shift the day, and with it
    // the month, back into the range.
    const int day = std::min(m_selected.day(), target.daysInMonth());
    setSelected(clamp(QDate(target.year(), target.month(), day)));
}

void DatePickerDialogState::moveSelection(int days)
{
    setSelected(clamp(m_selected.addDays(days)));
}

QCoro::Task<std::optional<QDate>> showDatePickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                                       DatePickerRequest request)
{
    // The state has no parent, so both the normal and the throwing path delete it; the QPointer
    // covers the case that it is already gone after the wait.
    QPointer<DatePickerDialogState> state =
            new DatePickerDialogState(std::move(request), texts.common()->cancel(), texts.common()->ok());
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.data())}};
    QVariant answer;
    try {
        answer = co_await showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/DatePickerDialog.qml")),
                                           properties);
    } catch (...) {
        if (state)
            state->deleteLater();
        throw;
    }
    if (state)
        state->deleteLater();
    // Only a string is a pick; a cancelled or dismissed dialog answers none.
    if (answer.typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return parsePickerDate(answer.toString());
}

} // namespace zorvan
