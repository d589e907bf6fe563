#include "app/media/model_texts.h"

#include "app/i18n/locale_settings.h"

namespace zorvan::media_detail {

QString unknownText() { return i18n::LocaleSettings::instance().currentTranslations().common()->unknown(); }

QString dolbyVisionProfileText(const QString &profile)
{
    return i18n::LocaleSettings::instance().currentTranslations().fileInfo()->dolbyVisionProfile({.profile = profile});
}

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

QString toBulletedString(const QStringList &texts) { return texts.join(QStringLiteral(" \u00B7 ")); }

std::optional<QString> formatSeasonEpisodeLabel(std::optional<int> season, std::optional<int> episode)
{
    if (!season || !episode)
        return std::nullopt;
    return QStringLiteral("S%1 E%2").arg(*season).arg(*episode);
}

} // namespace zorvan::media_detail
