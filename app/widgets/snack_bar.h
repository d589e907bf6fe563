#pragma once

#include "app/utils/clock.h"
#include "app/utils/enum_traits.h"

#include <QColor>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <deque>
#include <optional>

namespace zorvan {

ZORVAN_ENUM(SnackBarType, info, success, error)

// 3 s, errors 4 s.
qint64 snackBarDurationMs(SnackBarType type);
// Green for successes, red for errors; invalid (the theme's colour) for information.
QColor snackBarColor(SnackBarType type);
// At most 480 wide; on a narrower screen its width less the theme's side
// insets (32 when it sets none), or the plain width when nothing would be left.
qreal desktopSnackBarWidth(std::optional<qreal> screenWidth, std::optional<qreal> themeHorizontalInsets = {});

// One message on a messenger.
struct SnackBar
{
    QString text;
    QColor color; // invalid: the theme's
    qint64 durationMs = 3000;
};

// Shows short messages one at a time, floating at the bottom of what it
// wraps (SnackBarMessenger.qml): a message waits for the one before it, goes
// after its duration or at a tap.
class SnackBarMessengerState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool showing READ isShowing NOTIFY showingChanged)
    Q_PROPERTY(QString text READ text NOTIFY messageChanged)
    Q_PROPERTY(QColor color READ color NOTIFY messageChanged)
    Q_PROPERTY(qreal barWidth READ barWidth NOTIFY barWidthChanged)
    // The snack bar theme's left plus right inset; negative when it sets none.
    Q_PROPERTY(qreal themeHorizontalInsets MEMBER m_themeInsets NOTIFY barWidthChanged)

public:
    explicit SnackBarMessengerState(QQuickItem *parent = nullptr);

    void showSnackBar(SnackBar bar);
    // Takes the current bar away at once and shows the next one.
    void removeCurrentSnackBar();
    // The user dismissed the current bar (a tap on it).
    Q_INVOKABLE void hideCurrentSnackBar();

    bool isShowing() const { return m_current.has_value(); }
    QString text() const { return m_current ? m_current->text : QString(); }
    QColor color() const { return m_current ? m_current->color : QColor(); }
    qreal barWidth() const;
    int queued() const { return int(m_queue.size()); }

    // The messenger nearest above `item` (or `item` itself).
    static SnackBarMessengerState *nearest(QQuickItem *item);

Q_SIGNALS:
    void showingChanged();
    // The text and colour of the bar shown.
    void messageChanged();
    // After every change of the bar shown (another bar of the same text included).
    void currentChanged();
    void barWidthChanged();

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void showNext();

    std::optional<SnackBar> m_current;
    std::deque<SnackBar> m_queue;
    ClockTimer m_timer;
    qreal m_themeInsets = -1;
};

// On the messenger nearest to `context`; nothing when `context` is gone or has none.
void showSnackBar(QQuickItem *context, const QString &message, SnackBarType type = SnackBarType::info,
                  std::optional<qint64> durationMs = std::nullopt);
void showAppSnackBar(QQuickItem *context, const QString &message, std::optional<qint64> durationMs = std::nullopt);
void showSuccessSnackBar(QQuickItem *context, const QString &message);
void showErrorSnackBar(QQuickItem *context, const QString &message);
// Without a caller's place: on the main screen's messenger, else the root
// one, replacing what shows there.
void showMainSnackBar(SnackBarMessengerState *mainMessenger, SnackBarMessengerState *rootMessenger,
                      const QString &message);
// An error on the root messenger.
void showGlobalErrorSnackBar(SnackBarMessengerState *rootMessenger, const QString &message);

} // namespace zorvan
