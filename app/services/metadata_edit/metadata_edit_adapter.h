#pragma once

#include "app/services/metadata_edit/metadata_edit_model.h"

#include <QByteArray>
#include <QCoroTask>

#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;

// The backend side of the metadata editor for one server client: builds the
// form of an item kind, loads a draft, turns changed draft values into server
// writes and lists, applies and uploads artwork. A refused write gives false;
// transport errors and load failures escape as exceptions. Made by
// metadataEditAdapterFor; held through a shared pointer, and every
// asynchronous operation keeps the adapter alive until it ends. UI thread only.
class MetadataEditAdapter : public std::enable_shared_from_this<MetadataEditAdapter>
{
public:
    virtual ~MetadataEditAdapter() = default;

    // The client the adapter writes through; the artwork picker shows images through it.
    virtual std::shared_ptr<MediaServerClient> client() const = 0;

    virtual bool supportsKind(MediaKind kind) const = 0;
    // The form of draft.item's kind; sections may be empty.
    virtual QList<MetadataEditSection> buildSchema(const MetadataEditDraft &draft) const = 0;
    // draft.schema, built by buildSchema on first use and then kept.
    const QList<MetadataEditSection> &schemaFor(MetadataEditDraft &draft) const;

    // A new draft for the item; fails with an exception when the item cannot be loaded.
    virtual QCoro::Task<std::shared_ptr<MetadataEditDraft>> load(MediaItem item) = 0;
    // Any draft-mode field of the schema changed; immediate fields never count.
    bool hasChanges(MetadataEditDraft &draft) const;
    // Writes every changed draft-mode field; on success the baseline moves forward.
    virtual QCoro::Task<bool> save(std::shared_ptr<MetadataEditDraft> draft) = 0;
    // Sets the value, then saves the draft (and accepts its changes on success).
    virtual QCoro::Task<bool> saveImmediateField(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                                 QString value);
    // The client's fetchItem for draft.item's id.
    QCoro::Task<std::optional<MediaItem>> reloadItem(std::shared_ptr<MetadataEditDraft> draft);
    // Replaces draft.loadedItem and rewrites the artwork values from it (not the baseline).
    virtual void syncReloadedItem(MetadataEditDraft &draft, const MediaItem &item) const = 0;

    // The server's candidates for an artwork field; empty without an artwork configuration.
    virtual QCoro::Task<QList<MetadataArtworkOption>> fetchArtwork(std::shared_ptr<MetadataEditDraft> draft,
                                                                   MetadataEditField field) = 0;
    // applyArtworkFromUrl with the option's url.
    QCoro::Task<bool> applyArtworkOption(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                         MetadataArtworkOption option);
    // The server fetches the image at `url` and makes it the item's artwork of the field's kind.
    virtual QCoro::Task<bool> applyArtworkFromUrl(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                                  QString url) = 0;
    // Uploads a local image as that artwork.
    virtual QCoro::Task<bool> uploadArtwork(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                            QByteArray bytes, QString fileName) = 0;

protected:
    explicit MetadataEditAdapter(const i18n::Translations &texts) : m_texts(texts) {}
    const i18n::Translations &texts() const { return m_texts; }

private:
    const i18n::Translations &m_texts;
};

// A new adapter for the client: Plex for a Plex client, Jellyfin for a
// Jellyfin or Emby client, none for any other or none. `texts` labels the
// form and must outlive the adapter (the context's tables do).
std::shared_ptr<MetadataEditAdapter> metadataEditAdapterFor(const std::shared_ptr<MediaServerClient> &client,
                                                            const i18n::Translations &texts);

// Whether the editor can edit items of that kind on that client: false
// without a client or kind, or when no adapter serves the client.
bool supportsMetadataEdit(const MediaServerClient *client, std::optional<MediaKind> kind);

} // namespace zorvan
