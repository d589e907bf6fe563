#pragma once

#include <QImage>
#include <QQuickImageProvider>
#include <QString>

namespace zorvan {

// The QR code of `text` (byte mode, medium error correction) as a black on
// white image about `side` pixels square, with a quiet zone of four modules.
// A null image when the text cannot be encoded.
QImage renderQrCode(const QString &text, int side);

// "image://qrcode/<percent-encoded text>": the QR code of the text, at the
// requested size (300 px square when none is asked for).
class QrCodeImageProvider final : public QQuickImageProvider
{
public:
    static constexpr const char *providerId = "qrcode";

    QrCodeImageProvider();
    QImage requestImage(const QString &id, QSize *size, const QSize &requestedSize) override;
};

} // namespace zorvan
