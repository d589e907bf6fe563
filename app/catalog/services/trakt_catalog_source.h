#pragma once

#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_watchlist_machinery.h"
#include "app/trackers/core/trakt/trakt_catalog_models.h"
#include "app/utils/async/life_guard.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class LocaleSettings;
class Translations;
} // namespace i18n

class TraktClient;

// The signed-in Trakt account as a catalogue source: its watchlist, Trakt's
// recommendations for it, the trending and popular movies and shows, search,
// details with cast, crew credits and related titles, and watchlist changes.
// Everything goes through the client's catalog calls; the client is borrowed
// (the Trakt tracker owns and closes it) and must outlive this source. The
// watchlist snapshot covers at most 4 pages of 250 entries. UI thread only.
class TraktCatalogSource final : public WatchlistCatalogSource
{
public:
    // `texts` gives the texts in force (the cast's episode badge); without it,
    // or while it gives none, the base texts are used.
    explicit TraktCatalogSource(TraktClient &client, std::function<const i18n::Translations *()> texts = {});
    ~TraktCatalogSource() override;

    CatalogSourceId id() const override { return CatalogSourceId::trakt; }
    QString displayName() const override;
    QList<CatalogRowId> supportedRows() const override;

    // Another row fails with ArgumentError "Trakt does not serve <row>" before
    // any request; the recommendation rows have one page only. The client's
    // failures reach the caller unchanged.
    QCoro::Task<CatalogPage> fetchRow(CatalogRowId row, int limit, int page = 1) override;
    // Movies and shows; a blank query answers nothing at once.
    QCoro::Task<QList<CatalogItem>> search(QString query) override;
    // Cast, crew credits and related titles, asked together; a failed call is
    // logged and leaves its part empty. An entry without a Trakt id, slug or
    // IMDb id asks nothing.
    QCoro::Task<CatalogDetail> fetchDetail(CatalogItem item) override;
    // The IMDb, TMDB and TVDB ids when one of them is present; no request.
    QCoro::Task<std::optional<CatalogItemIds>> resolveItemIds(MediaKind kind, ExternalIds externalIds) override;

    // Disposes the watchlist notifier; the client stays open.
    void dispose() override;

    // The entry of one Trakt title of `kind`.
    static CatalogItem toCatalogItem(const TraktCatalogMedia &media, MediaKind kind,
                                     std::optional<qint64> watchers = std::nullopt,
                                     std::optional<QDateTime> addedAt = std::nullopt);
    // The movies and shows of a list, in order: with `kind` every entry is of
    // that kind, else each entry's own type decides and seasons and episodes
    // are left out. Entries without a usable id are left out.
    static QList<CatalogItem> fromEntries(const QList<TraktCatalogEntry> &entries,
                                          std::optional<MediaKind> kind = std::nullopt);
    static QList<CatalogItem> fromMedia(const QList<TraktCatalogMedia> &media, MediaKind kind);
    // The first 20 named members of the cast, then of the guest stars.
    static QList<CatalogCastMember> castFrom(const std::optional<TraktPeople> &people, const i18n::Translations &texts);
    // Directors, then writers, then producers, each in crew order and each
    // name once per role.
    static QList<CatalogCredit> creditsFrom(const QList<TraktCastEntry> &crew);

private:
    const i18n::Translations &texts() const;

    // CatalogWatchlistHooks
    QCoro::Task<WatchlistKeyPage> fetchWatchlistKeyPage(int page, int limit) override;
    int watchlistPageLimit() const override { return 250; }
    int watchlistMaxPages() const override { return 4; }
    QString watchlistLogLabel() const override;
    QStringList membershipKeysFor(MediaKind kind, const CatalogItemIds &ids) const override;
    QCoro::Task<void> performWatchlistMutation(MediaKind kind, CatalogItemIds ids, bool add) override;

    TraktClient &m_client;
    std::function<const i18n::Translations *()> m_texts;
    // Built the first time the base texts are needed.
    mutable std::unique_ptr<i18n::LocaleSettings> m_baseTexts;
    LifeGuard m_life;
};

} // namespace zorvan
