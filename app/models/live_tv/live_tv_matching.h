#pragma once

#include "app/media/playback/live_tv_support.h"

#include <QString>

#include <optional>

// The rules that relate live TV values: which guide programmes belong to a channel.
namespace zorvan {

// The guide provider of a channel: the last path segment of its favourite
// source ("server://<id>/<provider>"), else its lineup; none when blank.
std::optional<QString> liveTvProviderIdentifierForChannel(const LiveTvChannel &channel);

// Whether a guide programme airs on the channel: its channel identifier names
// the channel's key or identifier, the servers agree where both are known, and
// so do the guide providers.
bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel);

} // namespace zorvan
