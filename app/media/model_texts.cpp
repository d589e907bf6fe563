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

} // namespace zorvan::media_detail
