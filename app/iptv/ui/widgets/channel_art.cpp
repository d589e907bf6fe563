/*
 * Holds a channel tile's state, paints its logo and sizes the name shown without one. Completing
 * the QML item, or changing the address after that, runs start, which takes the logo from the
 * loader's memory, waits for it in awaitLoad, or gives up at once. Unless a load is overtaken or
 * its loader goes away, these paths end in settle, which announces the state and reports the
 * colour. m_art and m_failed together decide what the tile shows.
 */
#include "app/iptv/ui/widgets/channel_art.h"

#include "app/iptv/core/guide/channel_color_math.h"
#include "app/utils/async/task_helpers.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace zorvan {

int wrappedNamePixelSize(const QFont &base, const QString &name, QSizeF box, int largest, int smallest, int maxLines,
                         qreal lineHeight)
{
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.isEmpty() || box.width() <= 0 || box.height() <= 0 || smallest < 1)
        return 0;
    QFont font = base;
    font.setWeight(QFont::Bold);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    for (int pixels = largest; pixels >= smallest; --pixels) {
        font.setPixelSize(pixels);
        const QFontMetricsF metrics(font);
        // Word wrap leaves an overlong word whole and sticking out of its line, so the line count
        // below would not catch it.
        if (!std::all_of(words.begin(), words.end(),
                         [&](const QString &word) { return metrics.horizontalAdvance(word) <= box.width(); }))
            continue;
        QTextLayout layout(words.join(QLatin1Char(' ')), font);
        layout.setTextOption(option);
        layout.beginLayout();
        int lines = 0;
        // Counting stops one line past the limit, which is enough to reject the size: with
        // maxLines 2, a third line ends it.
        for (QTextLine line = layout.createLine(); line.isValid() && lines <= maxLines; line = layout.createLine()) {
            line.setLineWidth(box.width());
            ++lines;
        }
        layout.endLayout();
        if (lines <= maxLines && lines * metrics.height() * lineHeight <= box.height())
            return pixels;
    }
    return 0;
}

int ChannelArtLogo::namePixelSize(const QString &name, qreal width, qreal height, int largest, int smallest) const
{
    return wrappedNamePixelSize(QGuiApplication::font(), name, QSizeF(width, height), largest, smallest, 2, 1.1);
}

QColor presetTileColor(const QString &channelName)
{
    return QColor::fromRgba(ChannelColorMath::fallback(channelName));
}

QColor presetTileColor(const Channel &channel)
{
    return presetTileColor(channel.name);
}

ChannelArtLogo::ChannelArtLogo(QQuickItem *parent) : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

ChannelArtLogo::~ChannelArtLogo()
{
    m_loads.end();
}

void ChannelArtLogo::setName(const QString &name)
{
    if (name == m_name)
        return;
    m_name = name;
    Q_EMIT nameChanged();
    Q_EMIT tileColorChanged();
    Q_EMIT faceChanged();
}

void ChannelArtLogo::setLogoUrl(const QString &url)
{
    if (url == m_logoUrl)
        return;
    m_logoUrl = url;
    Q_EMIT logoUrlChanged();
    if (m_started)
        start();
}

QColor ChannelArtLogo::tileColor() const
{
    if (m_art && m_art->tint != 0)
        return QColor::fromRgba(m_art->tint);
    return presetTileColor(m_name);
}

void ChannelArtLogo::componentComplete()
{
    QQuickPaintedItem::componentComplete();
    m_started = true;
    start();
}

void ChannelArtLogo::start()
{
    m_failed = false;
    m_art = nullptr;
    // Set before the load begins, so awaitLoad can tell a result for an earlier address from the
    // one still wanted.
    m_pending = m_logoUrl;
    if (m_logoUrl.isEmpty()) {
        m_failed = true;
    } else if (LogoLoader *loader = LogoLoader::of(this)) {
        m_art = loader->cached(m_logoUrl);
        if (!m_art) {
            // While the load runs neither logo nor name shows, as m_art is null and m_failed
            // false; the previous logo has to leave the tile now.
            Q_EMIT tileColorChanged();
            Q_EMIT faceChanged();
            update();
            runDetached(awaitLoad(loader, m_logoUrl), QStringLiteral("A channel logo did not load"));
            return;
        }
    } else {
        m_failed = true;
    }
    settle();
}

QCoro::Task<void> ChannelArtLogo::awaitLoad(LogoLoader *loader, QString url)
{
    const LifeGuard::Token load = m_loads.begin();
    const QPointer<LogoLoader> alive(loader);
    SharedLogoArt art = co_await load.guard(loader->load(url));
    // The address may have changed during the wait; the newer start then owns the state, and a
    // late logo must not replace it.
    if (!alive || m_pending != url)
        co_return;
    m_art = std::move(art);
    m_failed = !m_art;
    settle();
}

void ChannelArtLogo::settle()
{
    Q_EMIT tileColorChanged();
    Q_EMIT faceChanged();
    update();
    const QColor color = tileColor();
    // The colour is captured now but reported from the event loop, not inside the setter or
    // completion that led here; the timer is dropped if the item is destroyed first.
    QTimer::singleShot(0, this, [this, color] { Q_EMIT colorReported(color); });
}

void ChannelArtLogo::paint(QPainter *painter)
{
    if (!m_art || m_art->image.isNull())
        return;
    QRectF box = boundingRect();
    const qreal side = box.height();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    if (m_art->plate) {
        QPainterPath plate;
        plate.addRoundedRect(box, side * 0.16, side * 0.16);
        painter->fillPath(plate, QColor::fromRgba(*m_art->plate));
        const qreal inset = side * 0.08;
        box = box.adjusted(inset, inset, -inset, -inset);
    }
    // Small logos are enlarged too. A plated tile of 200 by 100 has an inset of 8, leaving 184 by
    // 84, where a 256 by 128 logo is drawn at 168 by 84, centred.
    const QSizeF fitted = QSizeF(m_art->image.size()).scaled(box.size(), Qt::KeepAspectRatio);
    const QRectF target(box.center().x() - fitted.width() / 2, box.center().y() - fitted.height() / 2, fitted.width(),
                        fitted.height());
    painter->drawImage(target, m_art->image);
}

} // namespace zorvan
