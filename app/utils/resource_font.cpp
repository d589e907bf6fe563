#include "app/utils/resource_font.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

namespace zorvan {

int addResourceFont(const QString &path)
{
    const QResource resource(path);
    if (!resource.isValid() || resource.size() <= 0)
        return -1;
    // The bytes of an uncompressed resource live as long as the program.
    const QByteArray bytes = resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char *>(resource.data()), resource.size())
            : resource.uncompressedData();
    return QFontDatabase::addApplicationFontFromData(bytes);
}

} // namespace zorvan
