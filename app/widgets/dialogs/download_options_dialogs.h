#pragma once

#include "app/media/items/media_hub.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

class MediaServerClient;

namespace i18n {
class Translations;
}

// What the list flows (deleting a playlist, list downloads) ask of the screen
// they run for: its texts, a destructive confirmation, the snack bars and
// whether it is still shown.
class ListActionHost
{
public:
    virtual ~ListActionHost() = default;
    virtual const i18n::Translations &texts() const = 0;
    virtual QCoro::Task<bool> confirmDeletion(DeleteConfirmationRequest request) = 0;
    virtual void showSuccessSnackBar(const QString &text) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
};

// Asks to delete the playlist ("Are you sure you want to delete "<name>"?"
// under `title`), deletes it on its server and reports it: "Playlist deleted"
// then `onDeleted`, or "Failed to delete playlist" (a failed request is logged
// and counts as not deleted). Nothing is shown or called once `isMounted`
// answers false after a wait.
QCoro::Task<void> deletePlaylistWithConfirm(ListActionHost &host, std::function<bool()> isMounted,
                                            std::shared_ptr<MediaServerClient> client, QString title,
                                            std::function<void()> onDeleted, MediaPlaylist playlist);

} // namespace zorvan
