#pragma once

#include "app/media/items/media_item.h"

#include <QCoroTask>
#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

// Plays an item in an external player the user chose. No external player is
// offered on this platform yet: every launch answers false, and the caller
// plays the item in the built-in player.
class ExternalPlayerService
{
public:
    struct Launch
    {
        std::shared_ptr<MediaServerClient> client;
        MediaItem item;
        int mediaIndex = 0;
        std::optional<QString> mediaSourceId;
        // A local file's URL; none: the client resolves the stream URL.
        std::optional<QString> videoUrl;
    };
    static QCoro::Task<bool> launch(Launch launch);
};

} // namespace zorvan
