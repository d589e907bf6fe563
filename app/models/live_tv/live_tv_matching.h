#pragma once

#include "app/media/playback/live_tv_support.h"

#include <QString>

#include <optional>

// Which guide programme belongs to which channel, and the keys that name a
// channel of one server and DVR.
namespace zorvan {

// The text trimmed at both ends when it is not blank; else none.
std::optional<QString> presentLiveTvText(const std::optional<QString> &text);

// Server id, NUL, DVR key, NUL, channel key (absent parts written empty).
QString liveTvChannelScopeKey(const LiveTvChannel &channel);

// The guide provider a channel belongs to: the last path segment of its
// favourite source, else its line-up.
std::optional<QString> liveTvProviderIdentifierForChannel(const LiveTvChannel &channel);

// The programme's channel identifier names the channel's key or identifier,
// their servers do not differ, and neither do their guide providers.
bool liveTvProgramMatchesChannel(const LiveTvProgram &program, const LiveTvChannel &channel);

} // namespace zorvan
