#pragma once

#include "app/focus/focusable_wrapper.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_event.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

namespace tv_number_spinner_density {
Q_NAMESPACE
QML_NAMED_ELEMENT(TvNumberSpinnerDensity)
// The spinner's look and behaviour: standard (a dialog's one number, centred,
// its buttons repeat while held) or compact (a row among others, start-aligned,
// taps only).
enum class TvNumberSpinnerDensity { standard, compact };
Q_ENUM_NS(TvNumberSpinnerDensity)
} // namespace tv_number_spinner_density
using tv_number_spinner_density::TvNumberSpinnerDensity;

// The rules of a D-pad number spinner (TvNumberSpinner.qml draws it on the
// focusable wrapper `target`): a step adds or takes `step` only when the result
// stays within `min`..`max` (no clamping), and reports it through `changed`;
// the owner keeps the value and hands it back. Right (and Up with
// `verticalAdjust`) steps up, Left (and Down) steps down: at once on key-down,
// then after 400 ms every 100 ms until the key-up, each step reading the value
// as the owner has set it by then. The platform's repeats of those keys are
// swallowed, the spinner's own timer does the repeating. Without
// `verticalAdjust` Up and Down are left to the focus traversal. Select and
// Back are the wrapper's (its `select` and `back`). Losing the focus stops a
// repeat. Timers run on the app clock. UI thread only.
class TvNumberSpinnerState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::FocusableWrapperState *target READ target WRITE setTarget NOTIFY targetChanged)
    Q_PROPERTY(int value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(int min READ min WRITE setMin NOTIFY minChanged)
    Q_PROPERTY(int max READ max WRITE setMax NOTIFY maxChanged)
    Q_PROPERTY(int step READ step WRITE setStep NOTIFY stepChanged)
    // Whether a step down or up stays in range; follows each of the numbers.
    Q_PROPERTY(bool canDecrement READ canDecrement NOTIFY adjustableChanged)
    Q_PROPERTY(bool canIncrement READ canIncrement NOTIFY adjustableChanged)
    Q_PROPERTY(bool verticalAdjust READ verticalAdjust WRITE setVerticalAdjust NOTIFY verticalAdjustChanged)
    Q_PROPERTY(zorvan::tv_number_spinner_density::TvNumberSpinnerDensity density READ density WRITE setDensity NOTIFY
                       densityChanged)

public:
    explicit TvNumberSpinnerState(QObject *parent = nullptr);
    ~TvNumberSpinnerState() override;

    FocusableWrapperState *target() const { return m_target; }
    void setTarget(FocusableWrapperState *target);
    int value() const { return m_value; }
    void setValue(int value);
    int min() const { return m_min; }
    void setMin(int min);
    int max() const { return m_max; }
    void setMax(int max);
    int step() const { return m_step; }
    void setStep(int step);
    bool canDecrement() const { return m_min < m_value; }
    bool canIncrement() const { return m_value < m_max; }
    bool verticalAdjust() const { return m_verticalAdjust; }
    void setVerticalAdjust(bool on);
    TvNumberSpinnerDensity density() const { return m_density; }
    void setDensity(TvNumberSpinnerDensity density);
    bool isRepeating() const { return m_repeat.isRepeating(); }

    // One step; nothing when it would leave the bounds.
    Q_INVOKABLE void increment();
    Q_INVOKABLE void decrement();
    // A long press on a button: repeats its step (standard density only, and
    // only while the step is possible when pressed) until `stopRepeat`.
    Q_INVOKABLE void holdButton(bool increase);
    Q_INVOKABLE void stopRepeat() { m_repeat.stopRepeat(); }

    // The arrow rules above for one event.
    KeyResult handleKey(const AppKeyEvent &event);

Q_SIGNALS:
    void targetChanged();
    void valueChanged();
    void minChanged();
    void maxChanged();
    void stepChanged();
    void adjustableChanged();
    void verticalAdjustChanged();
    void densityChanged();
    // A new value for the owner to take.
    void changed(int value);

private:
    void startRepeat(bool increase);
    void targetFocusChanged();

    QPointer<FocusableWrapperState> m_target;
    QMetaObject::Connection m_focusConnection;
    KeyRepeatHelper m_repeat;
    int m_value = 0;
    int m_min = 0;
    int m_max = 100;
    int m_step = 1;
    bool m_verticalAdjust = false;
    TvNumberSpinnerDensity m_density = TvNumberSpinnerDensity::standard;
};

} // namespace zorvan
