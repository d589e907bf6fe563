#pragma once

#include "app/media/items/media_file_info.h"
#include "app/media/items/media_item.h"
#include "app/media/media_server_client.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the "File Info" entry of an item's menu shows its steps with.
struct FileInfoActionHooks
{
    // Opens the non-dismissible loading dialog; the answer closes it.
    std::function<std::function<void()>()> showLoading;
    // Presents the file information sheet and completes when it closes.
    std::function<QCoro::Task<void>(MediaFileInfo info, QString title)> presentSheet;
    std::function<void(const QString &)> showError;
    // The menu is still shown.
    std::function<bool()> isMounted;
};

// Asks the item's server for its file information behind the loading
// dialog, then shows the sheet; nothing, or a failure, is told in an error
// snack bar.
QCoro::Task<void> showFileInfoForItem(std::shared_ptr<MediaServerClient> client, MediaItem item,
                                      const i18n::Translations &texts, FileInfoActionHooks hooks);

} // namespace zorvan
