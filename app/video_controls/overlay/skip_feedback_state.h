#pragma once

#include "app/utils/clock.h"
#include "app/utils/notify_sections.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class VazeDerazOruveredState;

// The "+10 s" feedback of a relative seek over the video: which way, how
// many seconds in a row one way add up, held 1.2 s, then faded out. It
// belongs to the controls' state and shows in its rebuilds. UI thread only.
class SkipFeedbackState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("one per player controls, made by them")
    Q_PROPERTY(bool visible READ visible NOTIFY shownChanged)
    Q_PROPERTY(double opacity READ opacity NOTIFY shownChanged)
    Q_PROPERTY(bool forward READ forward NOTIFY directionChanged)
    Q_PROPERTY(int seconds READ seconds NOTIFY amountChanged)
    Q_PROPERTY(QString label READ label NOTIFY amountChanged)

public:
    static constexpr qint64 holdMs = 1200;
    // The theme's third motion duration.
    static constexpr qint64 fadeMs = 300;

    explicit SkipFeedbackState(VazeDerazOruveredState &controls);
    ~SkipFeedbackState() override;

    // Emits the signal of each section whose values changed (the controls' rebuild).
    void notify() { m_sections.notify(); }
    void dispose();

    // A seek of `seconds` one way: added to those shown while it shows the same way.
    void registerSkip(bool forward, int seconds);
    // Takes the feedback away at once (the item or the route changed).
    void dismiss();

    bool visible() const { return m_visible; }
    double opacity() const { return m_opacity; }
    bool forward() const { return m_forward; }
    int seconds() const { return m_seconds; }
    QString label() const;

Q_SIGNALS:
    void shownChanged();
    void directionChanged();
    void amountChanged();

private:
    void show(bool forward);
    QVariantList shownSection() const { return {m_visible, m_opacity}; }
    QVariantList directionSection() const { return {m_forward}; }
    QVariantList amountSection() const { return {m_seconds, label()}; }

    // Declared first, so it goes last.
    NotifySections<SkipFeedbackState> m_sections{
            *this,
            {{&SkipFeedbackState::shownSection, &SkipFeedbackState::shownChanged},
             {&SkipFeedbackState::directionSection, &SkipFeedbackState::directionChanged},
             {&SkipFeedbackState::amountSection, &SkipFeedbackState::amountChanged}}};
    VazeDerazOruveredState &m_controls;
    bool m_visible = false;
    double m_opacity = 0.0;
    bool m_forward = true;
    int m_seconds = 0;
    ClockTimer m_holdTimer;
    ClockTimer m_fadeTimer;
};

} // namespace zorvan
