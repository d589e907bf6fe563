#include "app/utils/storage_failure.h"

#include "app/utils/errors.h"

#include <QStringView>

#include <array>

namespace zorvan {

bool isStorageFullMessage(const QString &message)
{
    if (message.isEmpty())
        return false;
    static constexpr std::array<QStringView, 9> kFragments{
            u"sqlite_full",
            u"database or disk is full",
            u"no space left on device",
            u"enospc",
            u"errno = 112", // the runtime's text of Windows' ERROR_DISK_FULL
            u"not enough space on the disk",
            u"insufficient space to store",
            u"volume is out of space",
            u"nsfilewriteoutofspaceerror",
    };
    const QString lower = message.toLower();
    for (const QStringView fragment : kFragments) {
        if (lower.contains(fragment))
            return true;
    }
    return false;
}

bool isStorageFullError(const std::exception_ptr &error)
{
    if (!error)
        return false;
    return isStorageFullMessage(describeError(error).text);
}

} // namespace zorvan
