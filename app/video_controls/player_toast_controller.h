#pragma once

#include "app/utils/clock.h"
#include "app/utils/material_icons.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

// How a toast is drawn: a notice pill, or the play/pause feedback.
enum class PlayerToastKind { notice, transport };

// The one short notice over the video.
struct PlayerToast
{
    IconGlyph icon;
    PlayerToastKind kind = PlayerToastKind::notice;
    int sequence = 0;
    QString text;
};

// The notice shown over the video (icon and text) with its timer: a newer
// toast replaces the shown one and restarts the timer. Made and disposed by
// the player screen; the controls draw it. App clock, UI thread only.
class PlayerToastController : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the player screen")
    // Each toast shown and each one ending emits all three signals.
    Q_PROPERTY(bool hasToast READ hasToast NOTIFY shownChanged)
    Q_PROPERTY(bool transport READ isTransport NOTIFY shownChanged)
    Q_PROPERTY(int icon READ icon NOTIFY contentChanged)
    Q_PROPERTY(QString text READ text NOTIFY contentChanged)
    Q_PROPERTY(int sequence READ sequence NOTIFY sequenceChanged)

public:
    static constexpr qint64 noticeDurationMs = 1200;
    static constexpr qint64 transportDurationMs = 800;

    explicit PlayerToastController(QObject *parent = nullptr);
    ~PlayerToastController() override;

    void show(IconGlyph icon, const QString &text, qint64 durationMs = noticeDurationMs,
              PlayerToastKind kind = PlayerToastKind::notice);
    void showTransport(IconGlyph icon, const QString &text)
    {
        show(icon, text, transportDurationMs, PlayerToastKind::transport);
    }
    void dispose();

    const std::optional<PlayerToast> &current() const { return m_current; }
    bool hasToast() const { return m_current.has_value(); }
    bool isTransport() const { return m_current && m_current->kind == PlayerToastKind::transport; }
    int icon() const { return m_current ? int(m_current->icon.codePoint) : 0; }
    QString text() const { return m_current ? m_current->text : QString(); }
    int sequence() const { return m_current ? m_current->sequence : 0; }

Q_SIGNALS:
    void shownChanged();
    void contentChanged();
    void sequenceChanged();

private:
    void notifyToast();

    std::optional<PlayerToast> m_current;
    ClockTimer m_timer;
    int m_sequence = 0;
    bool m_disposed = false;
};

} // namespace zorvan
