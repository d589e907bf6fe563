#pragma once

#include "app/services/metadata_edit/metadata_edit_adapter.h"

namespace zorvan {

class PlexClient;

// The metadata editor over a Plex server: basic fields and tags saved together
// and locked when written, per-item preferences ("pref:<id>" choice fields)
// written as soon as they are picked, artwork ("posters", "arts",
// "clearLogos", "squareArts") changed at once.
class PlexMetadataEditAdapter final : public MetadataEditAdapter
{
public:
    PlexMetadataEditAdapter(std::shared_ptr<PlexClient> client, const i18n::Translations &texts);

    // Movie, show, season and episode.
    static bool kindSupported(MediaKind kind);
    // The type code a save names: movie 1, show 2, season 3, episode 4, else 0.
    static int typeCode(MediaKind kind);
    // The tag fields' keys of a kind, in form order (none for a season).
    static QStringList tagKeys(MediaKind kind);
    // The preference ids a kind loads.
    static QStringList preferenceIds(MediaKind kind);

    std::shared_ptr<MediaServerClient> client() const override;
    const std::shared_ptr<PlexClient> &plexClient() const { return m_client; }

    bool supportsKind(MediaKind kind) const override { return kindSupported(kind); }
    QList<MetadataEditSection> buildSchema(const MetadataEditDraft &draft) const override;
    QCoro::Task<std::shared_ptr<MetadataEditDraft>> load(MediaItem item) override;
    QCoro::Task<bool> save(std::shared_ptr<MetadataEditDraft> draft) override;
    // Writes the one preference of a "pref:" field; on success only that
    // field's baseline moves, other pending edits stay pending.
    QCoro::Task<bool> saveImmediateField(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                         QString value) override;
    void syncReloadedItem(MetadataEditDraft &draft, const MediaItem &item) const override;
    QCoro::Task<QList<MetadataArtworkOption>> fetchArtwork(std::shared_ptr<MetadataEditDraft> draft,
                                                           MetadataEditField field) override;
    QCoro::Task<bool> applyArtworkFromUrl(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field,
                                          QString url) override;
    QCoro::Task<bool> uploadArtwork(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field, QByteArray bytes,
                                    QString fileName) override;

private:
    QList<MetadataEditField> advancedFields(MediaKind kind) const;

    std::shared_ptr<PlexClient> m_client;
};

} // namespace zorvan
