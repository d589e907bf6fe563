/*
 * Derives display text, local times and altered copies from channel and programme records. The
 * methods are const and leave their record untouched, so a caller must use the returned value.
 * Absent optional fields lead to a fallback text, an empty result or zero. The airing check has a
 * form that takes the time as an argument, and the clock-based form goes through it.
 */
#include "app/media/playback/live_tv_support.h"

#include "app/i18n/translations.h"
#include "app/utils/clock.h"

#include <cmath>

namespace zorvan {

QString LiveTvChannel::displayName(const i18n::Translations &texts) const
{
    // Presence decides here, not content: a call sign that is present but empty is still returned.
    if (callSign)
        return *callSign;
    if (title)
        return *title;
    if (number)
        return texts.liveTv()->channelNumber({.number = *number});
    return texts.liveTv()->unknownChannel();
}

LiveTvChannel LiveTvChannel::copyWith(const LiveTvChannelChanges &changes) const
{
    LiveTvChannel copy = *this;
    // An absent change keeps the old value, so a field can be replaced this way but not cleared.
    const auto take = [](std::optional<QString> &field, const std::optional<QString> &given) {
        if (given)
            field = given;
    };
    take(copy.serverId, changes.serverId);
    take(copy.serverName, changes.serverName);
    take(copy.liveDvrKey, changes.liveDvrKey);
    take(copy.liveTvSourceTitle, changes.liveTvSourceTitle);
    take(copy.favoriteSource, changes.favoriteSource);
    take(copy.favoriteStoreKey, changes.favoriteStoreKey);
    return copy;
}

namespace {

std::optional<QDateTime> localTimeOf(const std::optional<qint64> &seconds)
{
    if (!seconds)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*seconds * 1000, Qt::LocalTime);
}

} // namespace

std::optional<QDateTime> LiveTvProgram::startTime() const
{
    return localTimeOf(beginsAt);
}

std::optional<QDateTime> LiveTvProgram::endTime() const
{
    return localTimeOf(endsAt);
}

int LiveTvProgram::durationMinutes() const
{
    if (!beginsAt || !endsAt)
        return 0;
    // Dividing as double keeps the fraction for lround: 5430 seconds give 90.5, hence 91 minutes.
    return int(std::lround(double(*endsAt - *beginsAt) / 60.0));
}

bool LiveTvProgram::isCurrentlyAiringAt(qint64 nowSeconds) const
{
    // The end is exclusive, so where one programme ends at the second the next begins, only the
    // later one counts as airing.
    return beginsAt && endsAt && *beginsAt <= nowSeconds && nowSeconds < *endsAt;
}

bool LiveTvProgram::isCurrentlyAiring() const
{
    // Whole seconds, the remainder dropped.
    return isCurrentlyAiringAt(appClock().nowMs() / 1000);
}

QString LiveTvProgram::displayTitle() const
{
    // This tests presence, not value, so season or episode 0 still gives a label such as S0E3.
    if (!grandparentTitle || !index)
        return title;
    const QString episode =
            parentIndex ? QStringLiteral("S%1E%2").arg(*parentIndex).arg(*index) : QStringLiteral("E%1").arg(*index);
    return *grandparentTitle + QStringLiteral(" - ") + episode + QStringLiteral(" - ") + title;
}

LiveTvProgram LiveTvProgram::copyWith(std::optional<QString> serverIdValue, std::optional<QString> serverNameValue,
                                      std::optional<QString> providerIdentifierValue) const
{
    LiveTvProgram copy = *this;
    copy.serverId = std::move(serverIdValue);
    copy.providerIdentifier = std::move(providerIdentifierValue);
    if (serverNameValue)
        copy.serverName = std::move(serverNameValue);
    return copy;
}

} // namespace zorvan
