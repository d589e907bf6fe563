#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

// The timeshift bar of the IPTV player: a slider from the oldest buffered
// second (left) to the live edge (right), the time behind live and the live
// pill. It keeps only the position of a drag in progress; the playback's
// timeshift is handed in on every change. UI thread only.
class IptvTimeshiftBarState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Part of the IPTV player screen")
    // The window, told with every timeshift handed in.
    Q_PROPERTY(bool enabled READ enabled NOTIFY windowChanged)
    Q_PROPERTY(double to READ to NOTIFY windowChanged)
    // The shown position: the player's, or the drag's while one lasts.
    Q_PROPERTY(double value READ value NOTIFY positionChanged)
    Q_PROPERTY(bool atLive READ atLive NOTIFY positionChanged)
    Q_PROPERTY(QString label READ label NOTIFY positionChanged)
    Q_PROPERTY(bool dragging READ dragging NOTIFY draggingChanged)

public:
    struct Callbacks
    {
        std::function<void(bool active)> scrubbing;
        std::function<void(double behind)> scrubTo;
        std::function<QString(double behind)> behindLabel;
    };

    explicit IptvTimeshiftBarState(Callbacks callbacks, QObject *parent = nullptr);

    void setTimeshift(double behind, bool live, double window);

    // Enabled while there is a window to go back in; a disabled slider is drawn full.
    bool enabled() const;
    double to() const { return enabled() ? m_window : 1; }
    double value() const;
    bool atLive() const { return m_drag ? false : m_live; }
    // Empty at live, else how far behind live the shown position is.
    QString label() const;
    bool dragging() const { return m_drag.has_value(); }
    double shown() const { return m_drag.value_or(m_behind); }

    Q_INVOKABLE void dragStarted();
    Q_INVOKABLE void dragMoved(double sliderValue);
    Q_INVOKABLE void dragEnded(double sliderValue);

Q_SIGNALS:
    void windowChanged();
    void positionChanged();
    void draggingChanged();

private:
    Callbacks m_callbacks;
    double m_behind = 0;
    bool m_live = true;
    double m_window = 0;
    std::optional<double> m_drag; // seconds behind live
};

} // namespace zorvan
