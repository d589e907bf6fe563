#pragma once

// The channel tile every IPTV screen shows (ChannelArt.qml): a rounded tile
// in the channel's colour with its logo on it, or its name while it has no
// logo. The tile's QML draws the shape, the name and the favourite badge;
// `ChannelArtLogo`, a painted item inside it, holds the tile's state (which
// logo, whether one will come, the tile colour) and paints the logo with its
// plate. The logos come from the engine's `LogoLoader` (logo_loader.h).

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/ui/widgets/logo_loader.h"
#include "app/utils/async/life_guard.h"

#include <QColor>
#include <QFont>
#include <QQuickPaintedItem>
#include <QSizeF>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The channel's colour until a tile reports its own: one of ten presets,
// picked by its name.
QColor presetTileColor(const Channel &channel);
QColor presetTileColor(const QString &channelName);

// The largest bold pixel size, from `largest` down to `smallest`, at which
// `name` wraps at word boundaries onto at most `maxLines` lines of `width`
// within `height` (lines `lineHeight` times the font's height), every word
// whole on its line; 0 when even `smallest` breaks a word or needs more lines.
int wrappedNamePixelSize(const QFont &base, const QString &name, QSizeF box, int largest, int smallest, int maxLines,
                         qreal lineHeight);

class ChannelArtLogo : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(QString logoUrl READ logoUrl WRITE setLogoUrl NOTIFY logoUrlChanged)
    // The logo's tint, else the preset colour of the name.
    Q_PROPERTY(QColor tileColor READ tileColor NOTIFY tileColorChanged)
    // A logo is shown.
    Q_PROPERTY(bool showsLogo READ showsLogo NOTIFY faceChanged)
    // No logo will come: the name is shown instead.
    Q_PROPERTY(bool showsName READ showsName NOTIFY faceChanged)

public:
    explicit ChannelArtLogo(QQuickItem *parent = nullptr);
    ~ChannelArtLogo() override;

    const QString &name() const { return m_name; }
    void setName(const QString &name);
    const QString &logoUrl() const { return m_logoUrl; }
    // A different address starts the tile again; the same keeps its logo.
    void setLogoUrl(const QString &url);

    QColor tileColor() const;
    bool showsLogo() const { return bool(m_art); }
    bool showsName() const { return !m_art && m_failed; }
    const SharedLogoArt &art() const { return m_art; }

    void paint(QPainter *painter) override;

    // The name's pixel size in a box of `width` by `height` with the
    // application font (wrappedNamePixelSize, two lines of 1.1).
    Q_INVOKABLE int namePixelSize(const QString &name, qreal width, qreal height, int largest, int smallest) const;

Q_SIGNALS:
    void nameChanged();
    void logoUrlChanged();
    // Both follow the name and each step of the logo load.
    void tileColorChanged();
    void faceChanged();
    // The tile colour, after the frame in which the tile settled: at a start
    // served from memory or without a logo, and when its load completed.
    void colorReported(QColor color);

protected:
    void componentComplete() override;

private:
    void start();
    QCoro::Task<void> awaitLoad(LogoLoader *loader, QString url);
    void settle();

    QString m_name;
    QString m_logoUrl;
    SharedLogoArt m_art;
    bool m_failed = false;
    bool m_started = false;
    QString m_pending;
    LifeGuard m_loads;
};

} // namespace zorvan
