#pragma once

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

// What a date picker is opened with: the first shown and chosen date and the
// range of dates that can be picked (both ends included).
struct DatePickerRequest
{
    QString title;
    QDate initialDate;
    QDate firstDate;
    QDate lastDate;
};

// "yyyy-MM-dd" with the month and day padded to two digits; none when the
// text is not such a date.
std::optional<QDate> parsePickerDate(const QString &text);
QString formatPickerDate(QDate date);

// The date picker's state (DatePickerDialog.qml draws it over the Qt Quick
// Controls month grid): the chosen date, the shown month and the moves
// between months and years, all kept inside the range. A date outside the
// range is never chosen: an initial date before it starts at the first date,
// one after it at the last.
class DatePickerDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showDatePickerDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString cancelText MEMBER m_cancelText CONSTANT)
    Q_PROPERTY(QString confirmText MEMBER m_confirmText CONSTANT)
    Q_PROPERTY(QDate selectedDate READ selectedDate NOTIFY selectionChanged)
    Q_PROPERTY(QString selectedText READ selectedText NOTIFY selectionChanged)
    // The chosen date as "yyyy-MM-dd": what the dialog closes with.
    Q_PROPERTY(QString selectedIso READ selectedIso NOTIFY selectionChanged)
    // The shown month: its year and its month (0 = January, as MonthGrid counts).
    Q_PROPERTY(int shownYear READ shownYear NOTIFY shownMonthChanged)
    Q_PROPERTY(int shownMonth READ shownMonth NOTIFY shownMonthChanged)
    Q_PROPERTY(QString shownMonthTitle READ shownMonthTitle NOTIFY shownMonthChanged)
    // Follow the shown month.
    Q_PROPERTY(bool canShowPrevious READ canShowPrevious NOTIFY pagingChanged)
    Q_PROPERTY(bool canShowNext READ canShowNext NOTIFY pagingChanged)

public:
    DatePickerDialogState(DatePickerRequest request, QString cancelText, QString confirmText,
                          QObject *parent = nullptr);

    QString title() const { return m_request.title; }
    QDate firstDate() const { return m_request.firstDate; }
    QDate lastDate() const { return m_request.lastDate; }
    QDate selectedDate() const { return m_selected; }
    QString selectedText() const;
    QString selectedIso() const { return formatPickerDate(m_selected); }
    int shownYear() const { return m_shown.year(); }
    int shownMonth() const { return m_shown.month() - 1; }
    QString shownMonthTitle() const;
    bool canShowPrevious() const;
    bool canShowNext() const;

    // Whether the date can be picked (inside the range).
    Q_INVOKABLE bool isSelectable(QDate date) const;
    // Chooses a day of the grid; false (nothing changes) outside the range.
    Q_INVOKABLE bool select(QDate date);
    // Moves the shown month by `months` (and the chosen day with it, kept in range).
    Q_INVOKABLE void showMonthOffset(int months);
    // The D-pad in the grid: the chosen day moves by `days`, the shown month follows.
    Q_INVOKABLE void moveSelection(int days);

Q_SIGNALS:
    // The chosen date, the month shown and whether it can page on.
    void selectionChanged();
    void shownMonthChanged();
    void pagingChanged();

private:
    QDate clamp(QDate date) const;
    void setSelected(QDate date);

    DatePickerRequest m_request;
    QString m_cancelText;
    QString m_confirmText;
    QDate m_selected;
    QDate m_shown; // the first of the shown month
};

// Shows the date picker on the navigator nearest `context`; the picked date,
// or none when it was cancelled or dismissed.
QCoro::Task<std::optional<QDate>> showDatePickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                                       DatePickerRequest request);

} // namespace zorvan
