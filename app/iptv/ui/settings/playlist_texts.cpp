/*
 * Turns stored playlist and guide-source values into display strings. Nothing is kept between
 * calls except one cached base-table message; the words come from the translations passed in and
 * the clock reading from `now`. A source's status is built from the smaller helpers here: the
 * error wording, the relative age and the grouped count.
 */
#include "app/iptv/ui/settings/playlist_texts.h"

#include "app/i18n/translations.h"
#include "app/iptv/core/refresh/iptv_errors.h"

#include <QHash>
#include <QLocale>
#include <QUrl>

#include <cmath>
#include <cstdlib>

namespace zorvan {

namespace {

// Strict parsing makes a malformed address invalid, which gives the same empty result as an
// address without a host.
QString hostOf(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    return parsed.isValid() ? parsed.host() : QString();
}

} // namespace

QString playlistKindText(const i18n::Translations &texts, PlaylistKind kind)
{
    return kind == PlaylistKind::xtream ? texts.iptv()->xtreamCodes() : texts.iptv()->m3uPlaylist();
}

QString relativeAge(const i18n::Translations &texts, std::optional<qint64> at, qint64 now)
{
    const i18n::TranslationsIptv &t = *texts.iptv();
    if (!at)
        return t.never();
    // A time in the future gives a negative number, so it takes the "just now" branch below.
    const double minutes = std::floor(double(now - *at) / 60'000.0);
    if (minutes < 1)
        return t.justNow();
    const qint64 m = qint64(minutes);
    if (m < 60)
        return t.minutesAgo({.n = m});
    // Each unit is cut down, not rounded: 119 minutes gives h = 1, and 47 hours gives 47 / 24 = 1
    // day.
    const qint64 h = m / 60;
    if (h < 24)
        return t.hoursAgo({.n = h});
    return t.daysAgo({.n = h / 24});
}

bool isSoft(const QString &error)
{
    // The engine stores its errors in the base table's words.
    static const QString soft = iptv::baseTexts().noProgrammes();
    // Whole-string comparison, with or without the prefix, so an error that merely contains the
    // message stays a hard one.
    return error == soft || error == QStringLiteral("Guide: ") + soft;
}

QString shownError(const i18n::Translations &texts, const QString &error)
{
    return isSoft(error) ? texts.iptv()->noGuideForChannels() : error;
}

QString offsetLabel(const i18n::Translations &texts, int minutes)
{
    const i18n::TranslationsIptv &t = *texts.iptv();
    if (minutes == 0)
        return t.offsetNone();
    // The sign is kept apart from the hours because −30 has 0 hours and would lose it. For −90,
    // the magnitude 90 splits into 1 hour and a rest of 30.
    const QString sign = minutes < 0 ? QStringLiteral(u"\u2212") : QStringLiteral("+");
    const int magnitude = std::abs(minutes);
    const QString hours = QString::number(magnitude / 60);
    const int rest = magnitude % 60;
    if (rest == 0)
        return t.offsetHours({.sign = sign, .hours = hours});
    return t.offsetHoursMinutes({.sign = sign, .hours = hours, .minutes = QString::number(rest)});
}

QString autoRefreshText(const i18n::Translations &texts, AutoRefresh value)
{
    switch (value) {
    case AutoRefresh::off:
        return texts.common()->off();
    case AutoRefresh::h6:
        return texts.iptv()->every6Hours();
    case AutoRefresh::h12:
        return texts.iptv()->every12Hours();
    case AutoRefresh::h24:
        return texts.iptv()->every24Hours();
    }
    // Reached only by a value outside the four enumerators.
    return QString();
}

QString groupedCount(qint64 count)
{
    // The locale is fixed, so 12345 reads "12,345" whatever language is shown.
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(count);
}

QStringList guideSourceLabels(const i18n::Translations &texts, const QList<EpgSource> &sources)
{
    // Hosts are counted before any label is made, since the first of two equal hosts already needs
    // its number. User hosts a, b, a become a 1, b, a 2. Provider sources are not counted, so one
    // never causes a user guide to be numbered.
    QHash<QString, int> perHost;
    for (const EpgSource &source : sources) {
        if (!source.isProvider)
            perHost[hostOf(source.url)] += 1;
    }
    QHash<QString, int> seen;
    QStringList labels;
    for (const EpgSource &source : sources) {
        if (source.isProvider) {
            labels.append(texts.iptv()->providerGuide());
            continue;
        }
        const QString host = hostOf(source.url);
        const QString label = host.isEmpty() ? texts.liveTv()->guide() : host;
        if (perHost.value(label) >= 2)
            labels.append(texts.iptv()->numberedGuide({.label = label, .number = QString::number(++seen[label])}));
        else
            labels.append(label);
    }
    return labels;
}

QString guideSourceStatus(const i18n::Translations &texts, const EpgSource &source, qint64 now)
{
    const i18n::TranslationsIptv &t = *texts.iptv();
    // The order decides what wins: a disabled source reads as off even with a stored error, and an
    // error hides the time of the last fetch.
    if (!source.enabled)
        return t.guideSourceOff();
    if (source.lastError)
        return shownError(texts, *source.lastError);
    if (!source.lastFetchedAt)
        return t.notLoadedYet();
    const QString updated = t.updated({.age = relativeAge(texts, source.lastFetchedAt, now)});
    if (source.programmeCount == 0)
        return updated + QStringLiteral(" · ") + t.alreadyCovered();
    return updated + QStringLiteral(" · ") + t.programmeCount({.count = groupedCount(source.programmeCount)});
}

} // namespace zorvan
