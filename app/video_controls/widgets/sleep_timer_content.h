#pragma once

#include "app/widgets/keyed_list_model.h"

#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

class Player;
class SleepTimerService;
namespace i18n {
class Translations;
}

// The sleep view of the playback settings (SleepTimerContent.qml): the panel
// of a timer that is set ("Timer Active", what is left, "+15 min", Cancel),
// then the "Stop at" column (the end of the current video) and the "Timer"
// column of durations. It keeps nothing of its own: every value is read from
// the process's sleep timer, and a choice ends the sheet with a notice.
class SleepTimerContentState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_PROPERTY(zorvan::i18n::Translations *texts MEMBER m_texts NOTIFY textsChanged)
    // Both sections follow every change of the sleep timer and of the texts.
    Q_PROPERTY(bool statusVisible READ statusVisible NOTIFY statusChanged)
    Q_PROPERTY(bool hasRemaining READ hasRemaining NOTIFY statusChanged)
    // The countdown's words change each second; the rest of the status does not.
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY statusMessageChanged)
    Q_PROPERTY(bool endOfVideoSelected READ endOfVideoSelected NOTIFY choicesChanged)
    // {minutes, label, selected} per duration, keyed by its minutes
    Q_PROPERTY(zorvan::KeyedListModel *durations READ durations CONSTANT)

public:
    static const QList<int> &durationMinutes();

    explicit SleepTimerContentState(QQuickItem *parent = nullptr);

    struct Inputs
    {
        Player *player = nullptr;
        SleepTimerService *service = nullptr;
        // Run after Cancel (the settings sheet closes itself).
        std::function<void()> onCancel;
    };
    void setInputs(Inputs inputs);

    bool statusVisible() const;
    bool hasRemaining() const;
    QString statusMessage() const;
    bool endOfVideoSelected() const;
    QVariantList durationRows() const;
    KeyedListModel *durations() const { return m_durations; }
    // The minutes of the marked duration row: the duration last started while
    // a countdown runs; none otherwise.
    std::optional<int> selectedMinutes() const;
    QString durationLabel(int minutes) const;

    Q_INVOKABLE void selectEndOfVideo();
    Q_INVOKABLE void selectDuration(int minutes);
    Q_INVOKABLE void addTime();
    Q_INVOKABLE void cancelTimer();

Q_SIGNALS:
    void textsChanged();
    void statusChanged();
    void statusMessageChanged();
    void choicesChanged();

private:
    void timerChanged();
    std::function<void()> pauseAction() const;

    KeyedListModel *m_durations;
    Inputs m_inputs;
    QMetaObject::Connection m_serviceConnection;
    QPointer<i18n::Translations> m_texts;
};

} // namespace zorvan
