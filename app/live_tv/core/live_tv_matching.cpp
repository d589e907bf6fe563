/*
 * Builds the joined text keys of live TV values and decides which channels the favourites-only
 * guide lists and which programmes belong to a channel. Server and provider ids read from a
 * programme go through presentLiveTvText first, so blank and absent text both count as unknown,
 * and an unknown id agrees with whatever stands on the other side. The channel identifier of a
 * programme is the exception: without one the programme matches no channel.
 */
#include "app/live_tv/core/live_tv_matching.h"

#include <QHash>
#include <QUrl>

namespace zorvan {

namespace {

// Keeps the joined parts apart: without it "ab" with "c" and "a" with "bc" would give the same
// key.
constexpr QChar kKeySeparator = QChar(u'\0');

// Two optional ids agree when either is unknown, else when they are equal.
bool nullableIdsMatch(const std::optional<QString> &a, const std::optional<QString> &b)
{
    const std::optional<QString> left = presentLiveTvText(a);
    const std::optional<QString> right = presentLiveTvText(b);
    return !left || !right || *left == *right;
}

// The programme's channel identifier names the channel's key or identifier,
// and the servers agree where both are known.
bool programAirsOnChannel(const LiveTvProgram &program, const LiveTvChannel &channel)
{
    const std::optional<QString> identifier = presentLiveTvText(program.channelIdentifier);
    if (!identifier)
        return false;
    // An absent channel identifier is unequal to every text, so the key alone decides then.
    if (*identifier != channel.key && *identifier != channel.identifier)
        return false;
    return nullableIdsMatch(program.serverId, channel.serverId);
}

bool guideProvidersAgree(const LiveTvProgram &program, const std::optional<QString> &channelProvider)
{
    const std::optional<QString> programProvider = presentLiveTvText(program.providerIdentifier);
    return !programProvider || !channelProvider || *programProvider == *channelProvider;
}

// The path segments of a URI reference, as a URI parser splits them: none for
// an empty path or "/", an empty last segment for a trailing "/".
std::optional<QStringList> pathSegments(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    QString path = url.path(QUrl::FullyDecoded);
    if (path.startsWith(u'/'))
        path.remove(0, 1);
    if (path.isEmpty())
        return QStringList();
    return path.split(u'/');
}

} // namespace

std::optional<QString> presentLiveTvText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

QString liveTvChannelScopeKey(const LiveTvChannel &channel)
{
    return channel.serverId.value_or(QString()) + kKeySeparator + channel.liveDvrKey.value_or(QString()) + kKeySeparator
            + channel.key;
}

QString favoriteChannelKey(const QString &source, const QString &id)
{
    return source + kKeySeparator + id;
}

QList<LiveTvChannel>
filterLiveTvChannelsForFavorites(const QList<LiveTvChannel> &channels, const QList<FavoriteChannel> &favorites,
                                 bool favoritesKnown, bool favoritesOnly,
                                 const std::function<QString(const LiveTvChannel &)> &sourceForChannel)
{
    if (!favoritesOnly || !favoritesKnown)
        return channels;
    // Known but empty favourites give an empty guide, unlike favourites that are not known yet,
    // which leave the list whole.
    if (favorites.isEmpty())
        return {};
    QHash<QString, qsizetype> channelByKey;
    channelByKey.reserve(channels.size());
    // insert replaces the index already stored under a key, which is how the later of two channels
    // wins.
    for (qsizetype i = 0; i < channels.size(); ++i)
        channelByKey.insert(favoriteChannelKey(sourceForChannel(channels[i]), channels[i].key), i);
    QList<LiveTvChannel> shown;
    // Walking the favourites, not the channels, gives the result their order; a favourite listed
    // twice shows its channel twice.
    for (const FavoriteChannel &favorite : favorites) {
        const auto it = channelByKey.constFind(favoriteChannelKey(favorite.source, favorite.id));
        if (it != channelByKey.constEnd())
            shown.append(channels[*it]);
    }
    return shown;
}

std::optional<QString> liveTvProviderIdentifierForChannel(const LiveTvChannel &channel)
{
    if (const std::optional<QString> source = presentLiveTvText(channel.favoriteSource)) {
        const std::optional<QStringList> segments = pathSegments(*source);
        if (segments && !segments->isEmpty())
            return presentLiveTvText(segments->last());
        // Reached when the source is no valid strict URL or has no path segment. The text after
        // the last slash then serves undecoded; a source without a slash, or ending in one, falls
        // through to the lineup.
        const qsizetype slash = source->lastIndexOf(u'/');
        if (slash >= 0 && slash != source->size() - 1)
            return presentLiveTvText(source->mid(slash + 1));
    }
    return presentLiveTvText(channel.lineup);
}

bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel)
{
    return programAirsOnChannel(program, channel)
            && guideProvidersAgree(program, liveTvProviderIdentifierForChannel(channel));
}

bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel,
                                 const std::optional<QString> &channelProvider)
{
    // The given provider is compared as it stands, so pass what liveTvProviderIdentifierForChannel
    // returned, which is already trimmed.
    return programAirsOnChannel(program, channel) && guideProvidersAgree(program, channelProvider);
}

} // namespace zorvan
