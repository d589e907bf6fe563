#include "app/models/live_tv/live_tv_matching.h"

namespace zorvan {

namespace {

std::optional<QString> present(const std::optional<QString> &text)
{
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text;
}

} // namespace

std::optional<QString> liveTvProviderIdentifierForChannel(const LiveTvChannel &channel)
{
    if (const std::optional<QString> source = present(channel.favoriteSource)) {
        const qsizetype slash = source->lastIndexOf(u'/');
        if (slash >= 0 && slash != source->size() - 1)
            return present(source->mid(slash + 1));
    }
    return present(channel.lineup);
}

bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel)
{
    const std::optional<QString> identifier = present(program.channelIdentifier);
    if (!identifier)
        return false;
    if (*identifier != channel.key && *identifier != channel.identifier)
        return false;
    const std::optional<QString> programServer = present(program.serverId);
    const std::optional<QString> channelServer = present(channel.serverId);
    if (programServer && channelServer && *programServer != *channelServer)
        return false;
    const std::optional<QString> programProvider = present(program.providerIdentifier);
    const std::optional<QString> channelProvider = liveTvProviderIdentifierForChannel(channel);
    return !programProvider || !channelProvider || *programProvider == *channelProvider;
}

} // namespace zorvan
