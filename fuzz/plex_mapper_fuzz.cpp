// Feeds arbitrary bytes to the reading of a Plex answer as the client reads
// one: decoding, the metadata, library and hub records, and the mappers into
// media items. Bytes that are not such an answer must fail with one of this
// system's errors (a clear refusal); anything else is a fault.
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/models/plex/plex_metadata.h"
#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_mappers.h"
#include "app/utils/json/decoded_json.h"

#include <cstddef>
#include <cstdint>

using namespace zorvan;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The English texts that name the hubs the server leaves untitled.
    static const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        const JsonValue root = DecodedJson::parse(bytes);
        const JsonValue container = root.member("MediaContainer");
        container.member("Metadata").forEachElement([](const JsonValue &entry) {
            try {
                const PlexMetadataDto record =
                        PlexMetadataDto::fromJsonWithImages(entry).copyWith({.serverId = QStringLiteral("server")});
                const PlexMediaItem item = PlexMappers::mediaItem(record);
                (void)item;
            } catch (const Error &) {}
        });
        container.member("Directory").forEachElement([](const JsonValue &entry) {
            try {
                (void)PlexMappers::mediaLibrary(
                        PlexLibraryDto::fromJson(entry).copyWith(QStringLiteral("server"), QStringLiteral("Den")));
            } catch (const Error &) {}
        });
        container.member("Hub").forEachElement([&](const JsonValue &entry) {
            try {
                (void)PlexMappers::mediaHub(
                        PlexHubDto::fromJson(entry, QStringLiteral("server"), QStringLiteral("Den"), texts));
            } catch (const Error &) {}
        });
    } catch (const Error &) {
        // A clear refusal of the whole answer.
    }
    return 0;
}
