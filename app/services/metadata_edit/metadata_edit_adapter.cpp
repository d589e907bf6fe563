/*
 * Implements the editing steps that are the same for every server and picks the adapter for a
 * client. Form building, saving and applying artwork are left to the virtual methods, which the
 * shared steps call in a fixed order. The form is cached in the draft, so change checks do not
 * rebuild it.
 */
#include "app/services/metadata_edit/metadata_edit_adapter.h"

#include "app/media/media_server_client.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/metadata_edit/jellyfin_metadata_edit_adapter.h"
#include "app/services/metadata_edit/plex_metadata_edit_adapter.h"
#include "app/services/plex/plex_client.h"

namespace zorvan {

// The returned reference points into the draft and is valid only as long as its schema is kept.
// Filling that cache is why hasChanges takes a draft it can modify.
const QList<MetadataEditSection> &MetadataEditAdapter::schemaFor(MetadataEditDraft &draft) const
{
    if (!draft.schema)
        draft.schema = buildSchema(draft);
    return *draft.schema;
}

bool MetadataEditAdapter::hasChanges(MetadataEditDraft &draft) const
{
    for (const MetadataEditSection &section : schemaFor(draft)) {
        for (const MetadataEditField &field : section.fields) {
            if (field.saveMode == MetadataEditSaveMode::draft && metadataEditFieldChanged(draft, field))
                return true;
        }
    }
    return false;
}

QCoro::Task<bool> MetadataEditAdapter::saveImmediateField(std::shared_ptr<MetadataEditDraft> draft,
                                                          MetadataEditField field, QString value)
{
    const auto self = shared_from_this();
    // Set before saving because save takes its values from the draft. After a refused save the new
    // value stays in the draft, still unaccepted.
    draft->setValue(field.key, value);
    const bool saved = co_await save(draft);
    if (saved)
        draft->acceptChanges();
    co_return saved;
}

QCoro::Task<std::optional<MediaItem>> MetadataEditAdapter::reloadItem(std::shared_ptr<MetadataEditDraft> draft)
{
    // Holding the client itself is enough here, as the adapter is not used after the wait.
    const std::shared_ptr<MediaServerClient> server = client();
    co_return co_await server->fetchItem(draft->item.id());
}

QCoro::Task<bool> MetadataEditAdapter::applyArtworkOption(std::shared_ptr<MetadataEditDraft> draft,
                                                          MetadataEditField field, MetadataArtworkOption option)
{
    const auto self = shared_from_this();
    co_return co_await applyArtworkFromUrl(std::move(draft), std::move(field), option.url);
}

std::shared_ptr<MetadataEditAdapter> metadataEditAdapterFor(const std::shared_ptr<MediaServerClient> &client,
                                                            const i18n::Translations &texts)
{
    if (auto plex = std::dynamic_pointer_cast<PlexClient>(client))
        return std::make_shared<PlexMetadataEditAdapter>(std::move(plex), texts);
    if (auto jellyfin = std::dynamic_pointer_cast<JellyfinClient>(client))
        return std::make_shared<JellyfinMetadataEditAdapter>(std::move(jellyfin), texts);
    return nullptr;
}

// Asks the static kindSupported, so no adapter has to be made. The client types tested must match
// those in metadataEditAdapterFor, or the editor would be offered where no adapter exists.
bool supportsMetadataEdit(const MediaServerClient *client, std::optional<MediaKind> kind)
{
    if (!client || !kind)
        return false;
    if (dynamic_cast<const PlexClient *>(client))
        return PlexMetadataEditAdapter::kindSupported(*kind);
    if (dynamic_cast<const JellyfinClient *>(client))
        return JellyfinMetadataEditAdapter::kindSupported(*kind);
    return false;
}

} // namespace zorvan
