// Feeds arbitrary bytes to the reading of a Jellyfin or Emby answer as the
// client reads one: decoding, then the item page through the mappers (with
// image paths made absolute on the server's origin) and the library records.
// The first byte picks the dialect. Bytes that are not such an answer must
// fail with one of this system's errors (a clear refusal); anything else is a
// fault.
#include "app/services/jellyfin/jellyfin_mappers.h"
#include "app/utils/json/decoded_json.h"

#include <cstddef>
#include <cstdint>

using namespace zorvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const MediaBrowserDialect dialect = data[0] % 2 ? MediaBrowserDialect::emby : MediaBrowserDialect::jellyfin;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    static const JellyfinImageAbsolutizer absolutizer(QStringLiteral("https://jf.example:8920"),
                                                      QStringLiteral("token"));
    try {
        const JsonValue root = DecodedJson::parse(bytes);
        const JsonValue items = root.member("Items");
        try {
            (void)JellyfinMappers::mediaItems(items, &absolutizer, dialect, QStringLiteral("f00dcafe"),
                                              QStringLiteral("Den"));
        } catch (const Error &) {}
        items.forEachElement([&](const JsonValue &record) {
            try {
                (void)JellyfinMappers::library(record, dialect, QStringLiteral("f00dcafe"), QStringLiteral("Den"));
            } catch (const Error &) {}
        });
    } catch (const Error &) {
        // A clear refusal of the whole answer.
    }
    return 0;
}
