#pragma once

#include "app/media/items/media_item.h"
#include "app/models/external_player.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class MediaServerClient;
class SettingsService;

// Plays an item in the external player the user selected
// ("selected_external_player"). UI thread only.
class ExternalPlayerService
{
public:
    struct Launch
    {
        std::shared_ptr<MediaServerClient> client;
        MediaItem item;
        int mediaIndex = 0;
        std::optional<QString> mediaSourceId;
        // A ready URL (a downloaded file's: QUrl::fromLocalFile(path), fully
        // encoded); none: the client resolves the external playback URL.
        std::optional<QString> videoUrl;
    };

    // What the calling screen lends a launch.
    struct Screen
    {
        // The settings the selected player is read from; none: the launch
        // fails as settings not yet initialised do.
        std::shared_ptr<SettingsService> settings;
        std::function<const i18n::Translations &()> texts;
        // Shows an error snack bar while the screen is still shown, nothing
        // once it has gone.
        std::function<void(const QString &)> showError;
        // The URL launcher and the environment the players are started through.
        ExternalLaunchEnvironment launch;
    };

    // Hands the item's URL to the selected player; true when it took it.
    // Without a videoUrl and a client, logs "ExternalPlayerService.launch
    // requires either videoUrl or client+metadata" and answers false; a URL
    // the client cannot give shows "File information not available"; a
    // player that does not take it shows "<name> is not installed"; any other
    // failure logs "Failed to launch external player" and shows "Failed to
    // open external player". Never throws.
    static QCoro::Task<bool> launch(Launch launch, Screen screen = {});
};

} // namespace zorvan
