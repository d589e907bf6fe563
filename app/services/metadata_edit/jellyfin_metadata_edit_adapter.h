#pragma once

#include "app/services/metadata_edit/metadata_edit_adapter.h"

namespace zorvan {

class JellyfinClient;

// The metadata editor over a Jellyfin or Emby server. These servers take an
// edit as a whole item: the draft keeps the server's editable item under
// extras["raw"], and a save sends it back with only the edited members
// replaced (a few normalised, "Trickplay" dropped). Artwork ("Primary",
// "Backdrop", "Logo") comes from the server's remote image providers and is
// changed at once.
class JellyfinMetadataEditAdapter final : public MetadataEditAdapter
{
public:
    JellyfinMetadataEditAdapter(std::shared_ptr<JellyfinClient> client, const i18n::Translations &texts);

    // Movie, show, season and episode.
    static bool kindSupported(MediaKind kind);

    std::shared_ptr<MediaServerClient> client() const override;
    const std::shared_ptr<JellyfinClient> &jellyfinClient() const { return m_client; }

    bool supportsKind(MediaKind kind) const override { return kindSupported(kind); }
    QList<MetadataEditSection> buildSchema(const MetadataEditDraft &draft) const override;
    // Fails with StateError "Editable MediaBrowser metadata item is unavailable"
    // when the server has no editable item, and with TypeError when a text
    // member holds something else.
    QCoro::Task<std::shared_ptr<MetadataEditDraft>> load(MediaItem item) override;
    QCoro::Task<bool> save(std::shared_ptr<MetadataEditDraft> draft) override;
    void syncReloadedItem(MetadataEditDraft &draft, const MediaItem &item) const override;
    QCoro::Task<QList<MetadataArtworkOption>> fetchArtwork(std::shared_ptr<MetadataEditDraft> draft,
                                                           MetadataEditField field) override;
    QCoro::Task<bool> applyArtworkFromUrl(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                          QString url) override;
    QCoro::Task<bool> uploadArtwork(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field, QByteArray bytes,
                                    QString fileName) override;

private:
    std::shared_ptr<JellyfinClient> m_client;
};

// The body a save sends for a draft: the raw item (a JSON object) with its
// members normalised and the changed fields written in, as the server
// `dialect` wants it (Emby also gets GenreItems and TagItems rebuilt from the
// names). Exposed for the save benchmark.
Json jellyfinMetadataEditBody(const Json &raw, const MetadataEditDraft &draft, bool emby);

// The content type of an uploaded image: from its first bytes (PNG, JPEG,
// GIF, WebP, BMP), else from the file name's ending, else "image/jpeg".
QString metadataImageContentType(const QByteArray &bytes, const QString &fileName);

} // namespace zorvan
