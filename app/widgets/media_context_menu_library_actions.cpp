/*
 * Each of these coroutines completes as soon as it is called: it changes no state of the menu
 * object and yields no value, so a caller that awaits one goes straight on. The bare co_return is
 * what makes each body a coroutine and gives it a task to return.
 */
#include "app/widgets/media_context_menu.h"

namespace zorvan {

// The collection, playlist, download and delete entries of the item menu.

QCoro::Task<void> MediaContextMenuState::showAddToSubmenu()
{
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleRemoveFromCollection()
{
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleDownload()
{
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleDownloadList(bool isPlaylist)
{
    Q_UNUSED(isPlaylist);
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleDeleteDownload()
{
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleManageSyncRule()
{
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleRemoveSyncRule()
{
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleDelete(bool isPlaylist)
{
    Q_UNUSED(isPlaylist);
    co_return;
}

QCoro::Task<void> MediaContextMenuState::handleDeleteMediaItem(MediaKind kind)
{
    Q_UNUSED(kind);
    co_return;
}

} // namespace zorvan
