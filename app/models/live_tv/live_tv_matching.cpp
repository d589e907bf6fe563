#include "app/models/live_tv/live_tv_matching.h"

#include <QUrl>

namespace zorvan {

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
    return channel.serverId.value_or(QString()) + QChar(u'\0') + channel.liveDvrKey.value_or(QString()) + QChar(u'\0')
            + channel.key;
}

std::optional<QString> liveTvProviderIdentifierForChannel(const LiveTvChannel &channel)
{
    if (const std::optional<QString> source = presentLiveTvText(channel.favoriteSource)) {
        const QUrl url(*source, QUrl::StrictMode);
        if (url.isValid()) {
            const QString path = url.path();
            if (!path.isEmpty()) {
                const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
                return presentLiveTvText(path.mid(slash + 1));
            }
        }
        const qsizetype slash = source->lastIndexOf(QLatin1Char('/'));
        if (slash >= 0 && slash < source->size() - 1)
            return presentLiveTvText(source->mid(slash + 1));
    }
    return presentLiveTvText(channel.lineup);
}

bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel)
{
    const std::optional<QString> channelId = presentLiveTvText(program.channelIdentifier);
    if (!channelId || (*channelId != channel.key && (!channel.identifier || *channelId != *channel.identifier)))
        return false;
    const std::optional<QString> programServer = presentLiveTvText(program.serverId);
    const std::optional<QString> channelServer = presentLiveTvText(channel.serverId);
    if (programServer && channelServer && *programServer != *channelServer)
        return false;
    const std::optional<QString> provider = presentLiveTvText(program.providerIdentifier);
    if (provider) {
        const std::optional<QString> channelProvider = liveTvProviderIdentifierForChannel(channel);
        if (channelProvider && *provider != *channelProvider)
            return false;
    }
    return true;
}

} // namespace zorvan
