/*
 * Works out, for one channel at one instant, the colours, texts and progress its pill draws. The
 * airing test decides the fill, the progress and the form of the eyebrow, and a null programme
 * means the placeholder. Nothing is cached, so results follow the instant held in the pill.
 */
#include "app/iptv/ui/guide/programme_pill.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

#include <QDateTime>
#include <QLocale>

namespace zorvan {

QColor pillColor(const QColor &color, double opacity)
{
    const auto scaled = [opacity](int channel) { return qRound(opacity * channel); };
    return QColor(scaled(color.red()), scaled(color.green()), scaled(color.blue()));
}

QString guideTime(qint64 instantMs)
{
    // The platform's hour cycle and "11:00 AM", as every other time of day on screen.
    const QTime time = QDateTime::fromMSecsSinceEpoch(instantMs).time();
    return QLocale().toString(time, platformUses24HourClock() ? QStringLiteral("HH:mm") : QStringLiteral("h:mm AP"));
}

bool ProgrammePill::airing() const
{
    // The end is exclusive: of two back-to-back programmes only the later one airs at the shared
    // instant.
    return programme && programme->startMs <= nowMs && nowMs < programme->endMs;
}

QColor ProgrammePill::fill() const
{
    // The placeholder shares the brighter airing fill: a red of 200 becomes 90, against 56 off
    // air.
    return pillColor(color, !programme || airing() ? 0.45 : 0.28);
}

QColor ProgrammePill::progressFill() const
{
    return pillColor(color, 0.7);
}

double ProgrammePill::progress() const
{
    return airing() ? programme->progress(nowMs) : 0.0;
}

QString ProgrammePill::eyebrow() const
{
    // Must come first: airing() is also false without a programme, and the last line dereferences
    // it.
    if (!programme)
        return channel.name;
    if (airing())
        return channel.name.toUpper() + QStringLiteral("   ") + guideTime(programme->startMs);
    return guideTime(programme->startMs);
}

QString ProgrammePill::title(const i18n::Translations &texts) const
{
    return programme ? programme->title : texts.iptv()->noGuideInformation();
}

} // namespace zorvan
