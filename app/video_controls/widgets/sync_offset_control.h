#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class Player;
namespace i18n {
class Translations;
}

// The audio or subtitle delay of the running playback in a slider, two step
// buttons, the value and a reset (SyncOffsetControl.qml, inside the compact
// bar CompactSyncBar.qml). Every change is applied at once to the player's
// property ("audio-delay" or "sub-delay", in seconds) and then reported in
// whole milliseconds to the opener; writes of one player and property go
// through one latest-wins serializer shared by every control over that player,
// and a refused write puts the display back to the last value the player took.
class SyncOffsetControlState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_PROPERTY(double currentOffset READ currentOffset NOTIFY offsetChanged)
    Q_PROPERTY(double sliderValue READ sliderValue NOTIFY offsetChanged)
    // Follows the offset and the texts.
    Q_PROPERTY(QString valueText READ valueText NOTIFY valueTextChanged)
    Q_PROPERTY(bool canReset READ canReset NOTIFY canResetChanged)
    Q_PROPERTY(zorvan::i18n::Translations *texts MEMBER m_texts NOTIFY textsChanged)

public:
    static constexpr double sliderMin = -10000;
    static constexpr double sliderMax = 10000;
    static constexpr int sliderDivisions = 400;
    static constexpr double step = 50; // one slider division
    static constexpr double limit = 60000;
    static constexpr double longPressStep = 1000;
    static constexpr qint64 longPressIntervalMs = 200;

    struct Binding
    {
        Player *player = nullptr;
        QString property; // "audio-delay" or "sub-delay"
        qint64 initialOffset = 0; // ms
        // Told the applied offset in whole milliseconds.
        std::function<QCoro::Task<void>(qint64)> onChanged;
        // The item whose offset it is (its global key), for the offset in effect; empty: none.
        QString itemKey;
    };

    explicit SyncOffsetControlState(QQuickItem *parent = nullptr);
    ~SyncOffsetControlState() override;

    // A different player, property or initial offset rebinds: both offsets
    // become the new initial one and earlier applies no longer move the display.
    void bind(Binding binding);
    const Binding &binding() const { return m_binding; }

    double currentOffset() const { return m_currentOffset; }
    double confirmedOffset() const { return m_confirmedOffset; }
    double sliderValue() const;
    QString valueText() const;
    bool canReset() const { return m_currentOffset != 0; }
    bool longPressRunning() const { return m_longPress.isActive(); }

    // A drag shows the value; its end applies it.
    Q_INVOKABLE void dragTo(double value);
    Q_INVOKABLE void dragEnded(double value);
    // Left/Right on the focused slider: one step from the slider's (clamped) position.
    Q_INVOKABLE void sliderKeyStep(bool increase);
    Q_INVOKABLE void decrementOffset();
    Q_INVOKABLE void incrementOffset();
    Q_INVOKABLE void startLongPressDecrement();
    Q_INVOKABLE void startLongPressIncrement();
    Q_INVOKABLE void stopLongPress();
    Q_INVOKABLE void resetOffset();
    // The control leaves the screen: late results are ignored, the long press stops.
    Q_INVOKABLE void close();
    // The bar's close button: closes the control and the sheet it is on.
    Q_INVOKABLE void closeBar();

    QCoro::Task<void> applyOffset(double value);
    // The whole number of milliseconds in seconds as the player takes it: 0.05, -1.0, 0.0.
    static QString secondsText(double milliseconds);

Q_SIGNALS:
    void offsetChanged();
    void valueTextChanged();
    void canResetChanged();
    void textsChanged();

private:
    void notifyOffset();
    void setCurrent(double value);
    void startLongPress(double delta);

    Binding m_binding;
    double m_currentOffset = 0;
    double m_confirmedOffset = 0;
    bool m_closed = false;
    ClockTimer m_longPress;
    QPointer<i18n::Translations> m_texts;
    // A newer apply, a rebind or the close: an older apply no longer moves the display back.
    LifeGuard m_applies;
    // A rebind or the close: an older apply no longer confirms its value.
    LifeGuard m_bindings;
};

// The last offset (ms) `player` took for an item's property through a sync
// control, so the controls show the offset in effect; none when no control
// applied one.
std::optional<qint64> lastAppliedSyncOffset(const Player &player, const QString &itemKey, const QString &property);

} // namespace zorvan
