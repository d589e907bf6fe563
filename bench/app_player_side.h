#pragma once

// The application's player over the player channel, in-process: the runner's
// libmpv plug-in (no video or sound out, paused) behind a messenger pair, and
// the app-side player that speaks to it, allowed to open files of `folder`.
#include "app/mpv/player_native.h"
#include "engine/binary_messenger.h"
#include "engine/plugin_registrar.h"
#include "runner/player/mpv_player_plugin.h"

#include <QCoroTask>

#include <memory>

namespace zorvan::bench {

struct AppPlayerSide
{
    ::engine::MessengerPair messengers;
    ::engine::PluginRegistrar registrar{QStringLiteral("MpvPlayerPlugin"), messengers.platform()};
    PlayerChannelOwners owners;
    std::unique_ptr<PlayerNative> player;

    explicit AppPlayerSide(const QString &folder)
    {
        ::zorvan::runner::PlayerPluginOptions options;
        options.overrides = {{"vo", "null"}, {"ao", "null"}, {"pause", "yes"}};
        ::zorvan::runner::MpvPlayerPluginRegisterWithRegistrar(registrar, options);
        player = createVideoPlayer(
                {.messenger = messengers.app(), .owners = &owners, .uriPolicy = {.allowedFolders = {folder}}});
        QCoro::waitFor(player->setLogLevel(QStringLiteral("warn")));
    }
    ~AppPlayerSide() { QCoro::waitFor(player->dispose()); }
};

} // namespace zorvan::bench
