#include "app/widgets/dialogs/download_options_dialogs.h"

#include "app/i18n/translations.h"
#include "app/media/media_log.h"
#include "app/media/media_server_client.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

QCoro::Task<void> deletePlaylistWithConfirm(ListActionHost &host, std::function<bool()> isMounted,
                                            std::shared_ptr<MediaServerClient> client, QString title,
                                            std::function<void()> onDeleted, MediaPlaylist playlist)
{
    auto *playlists = host.texts().playlists();
    const DeleteConfirmationRequest request{.title = title,
                                            .message = playlists->deleteMessage({.name = playlist.name})};
    const bool confirmed = co_await host.confirmDeletion(request);
    if (!confirmed || !isMounted())
        co_return;
    bool deleted = false;
    try {
        if (client)
            deleted = co_await client->deletePlaylist(playlist);
    } catch (...) {
        appLogger(lcMedia()).error(QStringLiteral("Failed to delete playlist"), errorText(std::current_exception()));
        deleted = false;
    }
    if (!isMounted())
        co_return;
    if (deleted) {
        host.showSuccessSnackBar(host.texts().playlists()->deleted());
        if (onDeleted)
            onDeleted();
    } else {
        host.showErrorSnackBar(host.texts().playlists()->errorDeleting());
    }
}

} // namespace zorvan
