#pragma once

#include "app/focus/key_actions.h"
#include "app/keys/key_event.h"
#include "app/services/playback/video_volume_controller.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

// Where the 100 % mark of a volume slider `sliderWidth` wide stands, from its
// left edge; none when the scale ends at 100 or below.
std::optional<double> volumeHundredMarkX(double maximum, double sliderWidth = 100);

// The mute button and the volume slider of the player's controls
// (VolumeControl.qml) over a VideoVolumeController: the slider previews while
// dragged and commits at release, and, with a focus node, select enters the
// adjust mode, in which Left and Right step the volume by 5, Up and Down
// leave the mode and move on in the same press, and select or Back leave it.
// Outside the mode every key goes to the host's navigation. UI thread only.
class VolumeControlState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::VideoVolumeController *controller READ controller WRITE setController NOTIFY controllerChanged)
    Q_PROPERTY(bool adjustMode READ adjustMode NOTIFY adjustModeChanged)
    // The level and the range follow the controller, and each of its value changes.
    Q_PROPERTY(double volume READ volume NOTIFY levelChanged)
    Q_PROPERTY(bool muted READ muted NOTIFY levelChanged)
    Q_PROPERTY(double maximum READ maximum NOTIFY rangeChanged)
    Q_PROPERTY(bool hundredMarkVisible READ hundredMarkVisible NOTIFY rangeChanged)
    Q_PROPERTY(double hundredMarkX READ hundredMarkX NOTIFY rangeChanged)

public:
    static constexpr double adjustStep = 5;

    explicit VolumeControlState(QQuickItem *parent = nullptr);
    ~VolumeControlState() override;

    VideoVolumeController *controller() const { return m_controller; }
    void setController(VideoVolumeController *controller);
    // The host's navigation for the keys the control leaves, and its activity report.
    void setHostKeyHandler(KeyHandler handler) { m_hostKeys = std::move(handler); }
    void setOnUserActivity(std::function<void()> onUserActivity) { m_onUserActivity = std::move(onUserActivity); }
    void setOnFocusChange(std::function<void(bool)> onFocusChange) { m_onFocusChange = std::move(onFocusChange); }
    // Back in the adjust mode acts on its key-up through these guards; none: the control's own.
    void setKeyGuards(KeyPressGuards *guards) { m_guards = guards; }

    bool adjustMode() const { return m_adjustMode; }
    double volume() const;
    double maximum() const;
    bool muted() const { return volume() == 0; }
    bool hundredMarkVisible() const { return volumeHundredMarkX(maximum()).has_value(); }
    double hundredMarkX() const { return volumeHundredMarkX(maximum()).value_or(0); }

    // The key handler of the focused control; ignored keys go on to the focusable wrapper.
    KeyResult handleKey(const AppKeyEvent &event);
    // The wrapper's select: the adjust mode.
    Q_INVOKABLE void enterAdjustMode();
    Q_INVOKABLE void exitAdjustMode();
    Q_INVOKABLE void focusChanged(bool focused);
    Q_INVOKABLE void toggleMute();
    Q_INVOKABLE void sliderMoved(double value);
    Q_INVOKABLE void sliderReleased(double value);

Q_SIGNALS:
    void controllerChanged();
    void adjustModeChanged();
    void levelChanged();
    void rangeChanged();

private:
    void controllerValueChanged();
    KeyResult passToHost(const AppKeyEvent &event);

    QPointer<VideoVolumeController> m_controller;
    QMetaObject::Connection m_controllerConnection;
    KeyHandler m_hostKeys;
    std::function<void()> m_onUserActivity;
    std::function<void(bool)> m_onFocusChange;
    KeyPressGuards *m_guards = nullptr;
    bool m_adjustMode = false;
};

} // namespace zorvan
