#include "app/iptv/ui/settings/playlist_texts.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <cmath>
#include <cstdlib>

namespace zorvan {

namespace {

const QString kSoftSourceError = QStringLiteral("This guide has no programmes for your channels");

QString hostOf(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}

} // namespace

QString playlistKindText(PlaylistKind kind)
{
    return kind == PlaylistKind::xtream ? QStringLiteral("Xtream Codes") : QStringLiteral("M3U playlist");
}

QString relativeAge(std::optional<qint64> at, qint64 now)
{
    if (!at)
        return QStringLiteral("Never");
    const double minutes = std::floor(double(now - *at) / 60'000.0);
    if (minutes < 1)
        return QStringLiteral("Just now");
    const qint64 m = qint64(minutes);
    if (m < 60)
        return QString::number(m) + QStringLiteral(" min ago");
    const qint64 h = m / 60;
    if (h < 24)
        return QString::number(h) + QStringLiteral("h ago");
    const qint64 d = h / 24;
    if (d == 1)
        return QStringLiteral("1 day ago");
    return QString::number(d) + QStringLiteral(" days ago");
}

bool isSoft(const QString &error)
{
    return error == kSoftSourceError || error == QStringLiteral("Guide: ") + kSoftSourceError;
}

QString shownError(const QString &error)
{
    return isSoft(error) ? QStringLiteral("No guide information for these channels") : error;
}

QString offsetLabel(int minutes)
{
    if (minutes == 0)
        return QStringLiteral("None");
    const QString sign = minutes < 0 ? QStringLiteral(u"\u2212") : QStringLiteral("+");
    const int magnitude = std::abs(minutes);
    const int hours = magnitude / 60;
    const int rest = magnitude % 60;
    QString label = sign + QString::number(hours) + QStringLiteral("h");
    if (rest != 0)
        label += QStringLiteral(" ") + QString::number(rest) + QStringLiteral("m");
    return label;
}

QString autoRefreshText(AutoRefresh value)
{
    switch (value) {
    case AutoRefresh::off:
        return QStringLiteral("Off");
    case AutoRefresh::h6:
        return QStringLiteral("Every 6 hours");
    case AutoRefresh::h12:
        return QStringLiteral("Every 12 hours");
    case AutoRefresh::h24:
        return QStringLiteral("Every 24 hours");
    }
    return QString();
}

QString groupedCount(qint64 count)
{
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

QStringList guideSourceLabels(const QList<EpgSource> &sources)
{
    QHash<QString, int> perHost;
    for (const EpgSource &source : sources) {
        if (!source.isProvider)
            perHost[hostOf(source.url)] += 1;
    }
    QHash<QString, int> seen;
    QStringList labels;
    for (const EpgSource &source : sources) {
        if (source.isProvider) {
            labels.append(QStringLiteral("Provider guide"));
            continue;
        }
        const QString host = hostOf(source.url);
        const QString label = host.isEmpty() ? QStringLiteral("Guide") : host;
        if (perHost.value(label) >= 2)
            labels.append(label + QStringLiteral(" (") + QString::number(++seen[label]) + QStringLiteral(")"));
        else
            labels.append(label);
    }
    return labels;
}

QString guideSourceStatus(const EpgSource &source, qint64 now)
{
    if (!source.enabled)
        return QStringLiteral("Off — not used for the guide");
    if (source.lastError)
        return shownError(*source.lastError);
    if (!source.lastFetchedAt)
        return QStringLiteral("Not loaded yet");
    const QString updated = QStringLiteral("Updated ") + relativeAge(source.lastFetchedAt, now);
    if (source.programmeCount == 0)
        return updated + QStringLiteral(" · Already covered by an earlier guide");
    return updated + QStringLiteral(" · ") + groupedCount(source.programmeCount) + QStringLiteral(" programmes");
}

} // namespace zorvan
