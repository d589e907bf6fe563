/*
 * Turns keys, slider moves and mute presses into calls on the volume controller, and re-announces
 * the controller's value changes as level and range changes. The volume itself is not stored here:
 * volume() and maximum() read it from the controller each time. The state kept here is the adjust
 * mode, which decides whether handleKey() consumes a key or hands it to the host.
 */
#include "app/video_controls/widgets/volume_control.h"

#include "app/keys/key_classification.h"
#include "app/services/playback/video_volume_controller.h"

namespace zorvan {

std::optional<double> volumeHundredMarkX(double maximum, double sliderWidth)
{
    // Written as a negation so that a maximum that is not a number also gives no mark.
    if (!(maximum > 100))
        return std::nullopt;
    // With a maximum of 150 and a width of 100 the mark stands at 66.67 - 1 = 65.67.
    return (100.0 / maximum) * sliderWidth - 1;
}

VolumeControlState::VolumeControlState(QQuickItem *parent) : QQuickItem(parent) {}

VolumeControlState::~VolumeControlState()
{
    QObject::disconnect(m_controllerConnection);
}

void VolumeControlState::setController(VideoVolumeController *controller)
{
    if (controller == m_controller)
        return;
    // The old link must go before the pointer is replaced, or the former controller would go on
    // triggering this item's signals.
    QObject::disconnect(m_controllerConnection);
    m_controller = controller;
    if (controller)
        m_controllerConnection = connect(controller, &VideoVolumeController::valueChanged, this,
                                         &VolumeControlState::controllerValueChanged);
    Q_EMIT controllerChanged();
    // A new controller, or none, can bring another level and range without a valueChanged of its
    // own, so both are announced here.
    controllerValueChanged();
}

void VolumeControlState::controllerValueChanged()
{
    Q_EMIT levelChanged();
    Q_EMIT rangeChanged();
}

double VolumeControlState::volume() const
{
    // The clamp keeps the level within the current scale; without a controller it is 0, which
    // muted() reports as muted.
    return m_controller ? std::clamp(m_controller->value(), 0.0, maximum()) : 0.0;
}

double VolumeControlState::maximum() const
{
    return m_controller ? m_controller->maxVolume() : 100.0;
}

void VolumeControlState::enterAdjustMode()
{
    if (m_adjustMode)
        return;
    m_adjustMode = true;
    Q_EMIT adjustModeChanged();
}

void VolumeControlState::exitAdjustMode()
{
    if (!m_adjustMode)
        return;
    m_adjustMode = false;
    Q_EMIT adjustModeChanged();
}

void VolumeControlState::focusChanged(bool focused)
{
    // The mode ends before the host hears of the lost focus, so its callback already sees the mode
    // off.
    if (!focused)
        exitAdjustMode();
    if (m_onFocusChange)
        m_onFocusChange(focused);
}

void VolumeControlState::toggleMute()
{
    if (m_controller)
        m_controller->toggleMute();
}

void VolumeControlState::sliderMoved(double value)
{
    if (m_controller)
        m_controller->preview(value);
}

void VolumeControlState::sliderReleased(double value)
{
    if (m_controller)
        m_controller->commit(value);
}

KeyResult VolumeControlState::passToHost(const AppKeyEvent &event)
{
    return m_hostKeys ? m_hostKeys(event) : KeyResult::ignored;
}

KeyResult VolumeControlState::handleKey(const AppKeyEvent &event)
{
    const bool downOrRepeat = event.kind == KeyEventKind::down || event.kind == KeyEventKind::repeat;
    // Outside the mode a key-up is ignored and never reaches the host.
    if (!m_adjustMode)
        return downOrRepeat ? passToHost(event) : KeyResult::ignored;
    if (isBackKey(event.logicalKey)) {
        // With guards, the shared Back handling decides when the exit runs. Without them, the down
        // and its repeats are swallowed and the mode ends at the key-up.
        if (m_guards)
            return handleBackKeyAction(*m_guards, event, [this] { exitAdjustMode(); });
        if (event.kind == KeyEventKind::up)
            exitAdjustMode();
        return KeyResult::handled;
    }
    // Reported for key-ups as well, since it stands before the filter below; Back has already
    // returned by then.
    if (m_onUserActivity)
        m_onUserActivity();
    if (!downOrRepeat)
        return KeyResult::ignored;
    const int key = event.logicalKey;
    if (isLeftKey(key) || isRightKey(key)) {
        // The key counts as handled even without a controller, so Left and Right never move the
        // focus while the mode is on.
        if (m_controller)
            m_controller->adjust(isLeftKey(key) ? -adjustStep : adjustStep);
        return KeyResult::handled;
    }
    if (isSelectKey(key)) {
        exitAdjustMode();
        return KeyResult::handled;
    }
    if (isUpKey(key) || isDownKey(key)) {
        exitAdjustMode();
        return passToHost(event);
    }
    // Remaining keys are swallowed, so the mode is not left by accident.
    return KeyResult::handled;
}

} // namespace zorvan
