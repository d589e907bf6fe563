/*
 * Encodes text as a QR code with libqrencode and serves the painted image to QML: requestImage()
 * decodes the id and chooses the side, and renderQrCode() does the drawing.
 */
#include "app/widgets/account/qr_code_image_provider.h"

#include <QPainter>
#include <QUrl>

#include <qrencode.h>

#include <memory>

namespace zorvan {

namespace {

constexpr int kQuietZoneModules = 4;
constexpr int kDefaultSide = 300;

} // namespace

QImage renderQrCode(const QString &text, int side)
{
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
            QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char *>(utf8.constData()), 0,
                              QR_ECLEVEL_M),
            &QRcode_free);
    if (!code)
        return {};
    const int modules = code->width + 2 * kQuietZoneModules;
    // Whole pixels per module keep the code sharp; the image is at least
    // one pixel per module.
    const int scale = std::max(1, side / modules);
    // The side is rounded down to whole modules. A code 25 modules wide has 33 with its quiet
    // zone: side 300 gives scale 9 and 297 pixels, side 20 gives scale 1 and 33 pixels, more than
    // was asked.
    const int pixels = modules * scale;
    QImage image(pixels, pixels, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    for (int y = 0; y < code->width; ++y) {
        for (int x = 0; x < code->width; ++x) {
            // The lowest bit of a module's byte is its colour, 1 for black; the higher bits
            // describe its role in the code.
            if (code->data[y * code->width + x] & 1)
                painter.drawRect((x + kQuietZoneModules) * scale, (y + kQuietZoneModules) * scale, scale, scale);
        }
    }
    return image;
}

QrCodeImageProvider::QrCodeImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}

QImage QrCodeImageProvider::requestImage(const QString &id, QSize *size, const QSize &requestedSize)
{
    const QString text = QUrl::fromPercentEncoding(id.toUtf8());
    // Only the requested width counts, since the image is square.
    const int side = requestedSize.width() > 0 ? requestedSize.width() : kDefaultSide;
    QImage image = renderQrCode(text, side);
    if (size)
        *size = image.size();
    return image;
}

} // namespace zorvan
