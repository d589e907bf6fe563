/*
 * Normalizes a stored colour to upper-case hex digits behind a "#": "ff#8800" becomes "#FF8800",
 * while "#FFF" has only three digits and gives the fallback.
 */
#include "app/screens/video_player/custom_mpv_properties.h"

#include <QRegularExpression>

namespace zorvan {

QString sanitizedSubtitleColor(const QString &color, const QString &fallback)
{
    QString text = color;
    const qsizetype hash = text.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        text.remove(hash, 1);
    text = text.toUpper();
    static const QRegularExpression valid(QStringLiteral("^[0-9A-F]{6}([0-9A-F]{2})?$"));
    if (valid.match(text).hasMatch())
        return QLatin1Char('#') + text;
    return fallback;
}

} // namespace zorvan
