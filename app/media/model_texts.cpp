#include "app/media/model_texts.h"

namespace zorvan::media_detail {

QString unknownText() { return QStringLiteral("Unknown"); }

QString dolbyVisionProfileText(const QString &profile) { return QStringLiteral("Profile ") + profile; }

QString formatBitrate(qint64 kbps)
{
    if (kbps < 1000)
        return QString::number(kbps) + QStringLiteral(" kbps");
    return QString::number(double(kbps) / 1000.0, 'f', 1) + QStringLiteral(" Mbps");
}

QString formatBytes(qint64 bytes, int decimals)
{
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / 1024.0, 'f', decimals) + QStringLiteral(" KB");
    if (bytes >= 1024LL * 1024 * 1024)
        return QString::number(double(bytes) / (1024.0 * 1024 * 1024), 'f', decimals) + QStringLiteral(" GB");
    return QString::number(double(bytes) / (1024.0 * 1024), 'f', decimals) + QStringLiteral(" MB");
}

} // namespace zorvan::media_detail
