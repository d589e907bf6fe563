#include "app/widgets/controls/tv_number_spinner.h"

#include "app/keys/key_classification.h"

namespace zorvan {

TvNumberSpinnerState::TvNumberSpinnerState(QObject *parent) : QObject(parent) {}

TvNumberSpinnerState::~TvNumberSpinnerState()
{
    m_repeat.stopRepeat();
    if (m_target)
        m_target->setKeyEventHandler({});
}

void TvNumberSpinnerState::setTarget(FocusableWrapperState *target)
{
    if (m_target == target)
        return;
    if (m_target) {
        m_target->setKeyEventHandler({});
        disconnect(m_focusConnection);
    }
    m_repeat.stopRepeat();
    m_target = target;
    if (m_target) {
        m_target->setKeyEventHandler([this](const AppKeyEvent &event) { return handleKey(event); });
        m_focusConnection = connect(m_target, &FocusableWrapperState::focusedChanged, this,
                                    &TvNumberSpinnerState::targetFocusChanged);
    }
    Q_EMIT targetChanged();
}

void TvNumberSpinnerState::targetFocusChanged()
{
    if (m_target && !m_target->isFocused())
        m_repeat.stopRepeat();
}

void TvNumberSpinnerState::setValue(int value)
{
    if (m_value == value)
        return;
    m_value = value;
    Q_EMIT valueChanged();
    Q_EMIT adjustableChanged();
}

void TvNumberSpinnerState::setMin(int min)
{
    if (m_min == min)
        return;
    m_min = min;
    Q_EMIT minChanged();
    Q_EMIT adjustableChanged();
}

void TvNumberSpinnerState::setMax(int max)
{
    if (m_max == max)
        return;
    m_max = max;
    Q_EMIT maxChanged();
    Q_EMIT adjustableChanged();
}

void TvNumberSpinnerState::setStep(int step)
{
    if (m_step == step)
        return;
    m_step = step;
    Q_EMIT stepChanged();
    Q_EMIT adjustableChanged();
}

void TvNumberSpinnerState::setVerticalAdjust(bool on)
{
    if (m_verticalAdjust == on)
        return;
    m_verticalAdjust = on;
    Q_EMIT verticalAdjustChanged();
}

void TvNumberSpinnerState::setDensity(TvNumberSpinnerDensity density)
{
    if (m_density == density)
        return;
    m_density = density;
    if (m_density == TvNumberSpinnerDensity::compact)
        m_repeat.stopRepeat();
    Q_EMIT densityChanged();
}

void TvNumberSpinnerState::increment()
{
    const qint64 next = qint64(m_value) + m_step;
    if (next <= m_max)
        Q_EMIT changed(int(next));
}

void TvNumberSpinnerState::decrement()
{
    const qint64 next = qint64(m_value) - m_step;
    if (next >= m_min)
        Q_EMIT changed(int(next));
}

void TvNumberSpinnerState::startRepeat(bool increase)
{
    m_repeat.startRepeat([this, increase] { increase ? increment() : decrement(); });
}

void TvNumberSpinnerState::holdButton(bool increase)
{
    if (m_density != TvNumberSpinnerDensity::standard || !(increase ? canIncrement() : canDecrement()))
        return;
    startRepeat(increase);
}

KeyResult TvNumberSpinnerState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    const bool vertical = isUpKey(key) || isDownKey(key);
    if (vertical && !m_verticalAdjust)
        return KeyResult::ignored;
    const bool up = isRightKey(key) || isUpKey(key);
    const bool down = isLeftKey(key) || isDownKey(key);
    if (!up && !down)
        return KeyResult::ignored;
    switch (event.kind) {
    case KeyEventKind::down:
        startRepeat(up);
        return KeyResult::handled;
    case KeyEventKind::repeat:
        // The held key steps on the spinner's own timer; a repeat left
        // unhandled would move the focus away from it.
        return KeyResult::handled;
    case KeyEventKind::up:
        m_repeat.stopRepeat();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

} // namespace zorvan
