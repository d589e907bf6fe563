#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"

#include <QColor>
#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaDetailScreenState;
class MediaServerClient;
struct MediaRole;

// The item a detail screen shows: the full metadata and the on-deck episode
// (loaded once the screen mounts, refreshed after watch-state changes and in
// place after an edit), the TMDB logo, the ambient colours and the optional
// sections beside it (extras, related hubs). Part of a MediaDetailScreenState,
// which it reaches for the route, the environment and its sibling parts. UI
// thread only.
class MediaDetailItem : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's state")
    Q_PROPERTY(bool isLoadingMetadata READ isLoadingMetadata NOTIFY loadingChanged)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)
    Q_PROPERTY(QString summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(QString kind READ kindName NOTIFY kindChanged)

public:
    explicit MediaDetailItem(MediaDetailScreenState &screen);

    // The full metadata, else the item the screen was opened with.
    MediaItem metadata() const;
    const std::optional<MediaItem> &fullMetadata() const { return m_fullMetadata; }
    const std::optional<MediaItem> &onDeckEpisode() const { return m_onDeckEpisode; }
    bool isLoadingMetadata() const { return m_isLoadingMetadata; }
    const std::optional<QString> &tmdbLogoUrl() const { return m_tmdbLogoUrl; }
    const std::optional<QList<MediaItem>> &extras() const { return m_extras; }
    const QList<MediaHub> &relatedHubs() const { return m_relatedHubs; }
    bool extrasLoaded() const { return m_extrasLoaded; }
    bool relatedHubsLoaded() const { return m_relatedHubsLoaded; }
    const std::optional<QList<QColor>> &ambientColors() const { return m_ambientColors; }

    QCoro::Task<void> loadFullMetadata();
    QCoro::Task<void> refreshWatchState();
    // Refetches one item and patches it into every list of the screen.
    QCoro::Task<void> refreshItemInPlace(MediaItem item);
    void patchItemEverywhere(const QString &globalKey, const MediaItem &updated);
    MediaItem normalizeRefreshedItem(const MediaItem &updated, const MediaItem &previous) const;
    std::optional<MediaItem> primaryTrailer() const;
    static bool isTrailerExtra(const MediaItem &item);
    static MediaItem withFallbackLibrary(const MediaItem &item, const MediaItem &source);
    // The episodes' loaders settle the on-deck episode (a fallback, offline).
    void setOnDeckEpisode(std::optional<MediaItem> episode);

    // The sections that load beside the item report here (extras, related hubs).
    void setExtras(std::optional<QList<MediaItem>> extras);
    void setRelatedHubs(QList<MediaHub> hubs);
    void setAmbientColors(std::optional<QList<QColor>> colours);
    // The optional sections: each ends by setting its loaded flag, and a
    // failure leaves its section out.
    QCoro::Task<void> loadExtras(std::shared_ptr<MediaServerClient> client, MediaItem item);
    QCoro::Task<void> loadRelatedHubs(std::shared_ptr<MediaServerClient> client, MediaItem item);
    QCoro::Task<void> resolveAmbientColors(std::shared_ptr<MediaServerClient> client, MediaItem item);
    // Asks for the ambient colours of an item (the page's view, which holds
    // the engine's palette service, answers through setAmbientColors). An
    // item loaded before the view came is asked for once it does.
    using AmbientResolver = std::function<void(const MediaItem &item)>;
    void setAmbientResolver(AmbientResolver resolver);
    // The downloaded file of an artwork path of the item an offline screen
    // shows; none online, without a server id or without such a file.
    std::optional<QString> offlineArtworkCandidatePath(const QString &path) const;
    // Opens the page of the person of a cast or crew role; nothing without
    // the person's id or the item's server id.
    void navigateToActorMedia(const MediaRole &role);
    // The detail page of another item, pushed above this one.
    void openItemDetails(const MediaItem &item);

    // QML reads.
    QString title() const { return metadata().displayTitle(); }
    QString summary() const { return metadata().summary().value_or(QString()); }
    QString kindName() const;
    // The signals of what changed, then changed() (the screen calls it after every update).
    void notifyChanged();

Q_SIGNALS:
    void loadingChanged();
    void titleChanged();
    void summaryChanged();
    void kindChanged();
    // After any update of the item or its sections.
    void changed();

private:
    QVariantList loadingSection() const { return {m_isLoadingMetadata}; }
    QVariantList titleSection() const { return {title()}; }
    QVariantList summarySection() const { return {summary()}; }
    QVariantList kindSection() const { return {kindName()}; }
    // Runs `update` and tells the screen the item changed.
    void update(const std::function<void()> &update);
    // The same, only while the screen is mounted; true when it ran.
    bool updateIfMounted(const std::function<void()> &update);
    MediaItem publish(const MediaItem &item, const std::optional<MediaItem> &onDeck, bool onDeckSettled);
    QCoro::Task<void> resolveTmdbLogo(std::shared_ptr<MediaServerClient> client, MediaItem item);
    void patchItemInList(QList<MediaItem> &list, const QString &globalKey, const MediaItem &updated) const;
    QList<MediaHub> patchItemInHubs(const QList<MediaHub> &hubs, const QString &globalKey,
                                    const MediaItem &updated) const;

    // Ends the coroutines of this part quietly once it is gone.
    LifeGuard m_life;
    MediaDetailScreenState &m_screen;
    std::optional<MediaItem> m_fullMetadata;
    std::optional<MediaItem> m_onDeckEpisode;
    bool m_isLoadingMetadata = true;
    std::optional<QList<MediaItem>> m_extras;
    QList<MediaHub> m_relatedHubs;
    bool m_extrasLoaded = false;
    bool m_relatedHubsLoaded = false;
    std::optional<QList<QColor>> m_ambientColors;
    AmbientResolver m_ambientResolver;
    std::optional<MediaItem> m_pendingAmbientItem;
    std::optional<QString> m_tmdbLogoUrl;
    NotifySections<MediaDetailItem> m_sections{*this,
                                               {{&MediaDetailItem::loadingSection, &MediaDetailItem::loadingChanged},
                                                {&MediaDetailItem::titleSection, &MediaDetailItem::titleChanged},
                                                {&MediaDetailItem::summarySection, &MediaDetailItem::summaryChanged},
                                                {&MediaDetailItem::kindSection, &MediaDetailItem::kindChanged}}};
};

} // namespace zorvan
