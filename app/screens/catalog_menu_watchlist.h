#pragma once

#include "app/catalog/services/library_watchlist_candidates.h"
#include "app/widgets/menus/app_menu.h"
#include "app/widgets/menus/media_context_menu.h"

#include <QHash>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <optional>

class QQmlEngine;

namespace zorvan {

class CatalogSource;
class CatalogSourcesProvider;

// The item menu's watchlist entry over the profile session's catalogue
// sources: the candidates of an item as the provider resolves them, the
// membership each source's snapshot reports, one change per entry at a time
// (the process-wide guard), and a chooser between several sources: one row per
// source with its name and, below it, what choosing it does. Made per menu;
// without a provider (or once it is disposed) no source keeps a watchlist.
// UI thread only.
class CatalogMenuWatchlist final : public MediaMenuWatchlist
{
public:
    // Shows the chooser's rows; the chosen row's value or none when dismissed.
    using ShowChooser = std::function<QCoro::Task<std::optional<QVariant>>(AppMenuRequest request)>;

    CatalogMenuWatchlist(CatalogSourcesProvider *provider, WatchlistMutationGuard &inFlight,
                         const i18n::Translations &texts, ShowChooser showChooser);

    bool hasWatchlistSource() const override;
    std::optional<QList<MediaWatchlistCandidate>> cachedCandidatesFor(const MediaItem &item) const override;
    QCoro::Task<QList<MediaWatchlistCandidate>> candidatesFor(MediaItem item,
                                                              std::shared_ptr<MediaServerClient> client) override;
    void ensureLoaded() override;
    // Fails with StateError when the source of the candidate is no longer among
    // the item's candidates.
    QCoro::Task<bool> mutate(MediaItem item, MediaWatchlistCandidate candidate, bool add) override;
    QCoro::Task<std::optional<MediaWatchlistCandidate>>
    chooseSource(QList<MediaWatchlistCandidate> candidates, bool focusFirst, std::optional<QPointF> anchor) override;

    // The menu's form of a candidate: the source's id name and display name,
    // and whether its snapshot holds the entry (false while not loaded).
    static MediaWatchlistCandidate describe(MediaKind kind, const WatchlistCandidate &candidate);

private:
    static QList<MediaWatchlistCandidate> describeAll(MediaKind kind, const QList<WatchlistCandidate> &candidates);

    QPointer<CatalogSourcesProvider> m_provider;
    WatchlistMutationGuard &m_inFlight;
    const i18n::Translations &m_texts;
    ShowChooser m_showChooser;
    // The candidates this menu resolved, by item key: a change goes to the
    // very source the menu showed.
    QHash<QString, QList<WatchlistCandidate>> m_resolved;
};

// Asks the source to load its watchlist, not awaited; a failure is logged at
// debug level. The source lives until its load ends.
void startWatchlistLoad(std::shared_ptr<CatalogSource> source);

// The chooser between an item's watchlist sources: one row per candidate with
// the source's name and, below it, what choosing it does ("Add to Watchlist"
// or "Remove from Watchlist" by the source's membership), its glyph the
// bookmark (U+E599 when on that watchlist, else U+E598, also while the
// membership is unknown), at `anchor` (global coordinates). The chosen
// candidate; none when dismissed, without a way to show it or without
// candidates.
QCoro::Task<std::optional<MediaWatchlistCandidate>>
chooseWatchlistSource(CatalogMenuWatchlist::ShowChooser show, const i18n::Translations &texts,
                      QList<MediaWatchlistCandidate> candidates, bool focusFirst, std::optional<QPointF> anchor);

// Draws the chooser's rows of `engine`: the mark of the row's source (its
// value) in front of the name, and its bookmark glyph at the row's end,
// filled for U+E599 and outlined for U+E598.
void decorateWatchlistChooserRows(QQmlEngine &engine, AppMenuEntries &entries);

// Shows the chooser's rows as an app menu over the navigator of `anchor`, at
// the request's position (global coordinates; the anchor's centre without
// one), drawn by decorateWatchlistChooserRows; the chosen row's value, or
// none.
QCoro::Task<std::optional<QVariant>> presentWatchlistSourceChooser(QPointer<QQuickItem> anchor, AppMenuRequest request);

} // namespace zorvan
