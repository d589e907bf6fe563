#pragma once

#include "app/services/playback/media_list_playback_launcher.h"

#include <QString>

#include <variant>

namespace zorvan::test {

// The text of the error a list launch ended with; "<not an error>" for any
// other outcome.
inline QString launchErrorText(const PlayQueueResult &result)
{
    const PlayQueueError *error = std::get_if<PlayQueueError>(&result);
    return error ? describeError(error->error).text : QStringLiteral("<not an error>");
}

} // namespace zorvan::test
