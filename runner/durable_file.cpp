#include "runner/durable_file.h"

#include "app/services/preference_store.h"

#include <QDir>
#include <QFileInfo>

namespace zorvan::runner {

bool writeFileDurably(const QString &path, const QByteArray &bytes)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    try {
        zorvan::writeFileDurably(path, bytes);
        return true;
    } catch (const PreferenceStoreError &) {
        return false;
    }
}

} // namespace zorvan::runner
