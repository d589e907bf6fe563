#pragma once

#include "app/catalog/services/library_watchlist_candidates.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace zorvan {

class CatalogSource;
class CatalogSourcesProvider;
class MediaDetailScreenState;

// The detail screen's catalogue watchlists: the session's watchlist sources
// (read once as the screen starts, each followed until the screen goes), the
// entries the shown item has on them, what the watchlist button reads, and
// its press. Nothing of it exists offline or for items other than films and
// shows. Part of a MediaDetailScreenState. UI thread only.
class MediaDetailWatchlist : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a part of the detail screen's state")
    Q_PROPERTY(Summary summary READ summary NOTIFY summaryChanged)
    Q_PROPERTY(bool hasCandidates READ hasCandidates NOTIFY candidatesChanged)

public:
    // What the sources say of the item together: on when any has it, else
    // off when any has not, else unknown (no watchlist loaded yet).
    enum class Summary { unknown, off, on };
    Q_ENUM(Summary)

    explicit MediaDetailWatchlist(MediaDetailScreenState &screen);
    ~MediaDetailWatchlist() override;

    // The last step of the screen's start: the sources, their listeners and
    // loads, and the resolution of the item's entries.
    void initWatchlistState();
    // Removes the listener from every source.
    void dispose();

    const QList<WatchlistCandidate> &watchlistCandidates() const { return m_watchlistCandidates; }
    // The sources followed that are still alive.
    QList<std::shared_ptr<CatalogSource>> watchlistSources() const;
    bool hasCandidates() const { return !m_watchlistCandidates.isEmpty(); }
    bool isTogglingWatchlist() const { return m_isTogglingWatchlist; }
    Summary summary() const;
    Summary summaryFor(MediaKind kind) const;

    QCoro::Task<void> resolveWatchlistIds(QPointer<CatalogSourcesProvider> provider);
    // `button`: the watchlist button's centre in global coordinates, where the
    // chooser between several sources opens (none: no chooser).
    QCoro::Task<void> handleWatchlistTogglePressed(MediaItem item, std::optional<QPointF> button);
    QCoro::Task<void> toggleWatchlistOn(MediaItem item, WatchlistCandidate candidate);

    // The signals of what changed, then changed() (the screen calls it after every update).
    void notifyChanged();

Q_SIGNALS:
    void summaryChanged();
    void candidatesChanged();
    // After any update.
    void changed();

private:
    void onWatchlistSourceChanged();
    QVariantList summarySection() const { return {int(summary())}; }
    QVariantList candidatesSection() const { return {hasCandidates()}; }

    LifeGuard m_life;
    MediaDetailScreenState &m_screen;
    QList<std::weak_ptr<CatalogSource>> m_watchlistSources;
    QList<QMetaObject::Connection> m_listeners;
    QList<WatchlistCandidate> m_watchlistCandidates;
    bool m_isTogglingWatchlist = false;
    NotifySections<MediaDetailWatchlist> m_sections{
            *this,
            {{&MediaDetailWatchlist::summarySection, &MediaDetailWatchlist::summaryChanged},
             {&MediaDetailWatchlist::candidatesSection, &MediaDetailWatchlist::candidatesChanged}}};
};

} // namespace zorvan
