/*
 * Connects a detail screen to the catalogue watchlists: it follows the sources, works out which
 * entries match the shown item, sums up their answers and carries out a press of the button.
 * Startup registers the listeners and starts the loads before resolving the entries, and a press
 * does nothing until entries have been resolved. Source changes and new entries are reported to
 * the screen through watchlistChanged(). Code that resumes after a suspension checks a life token
 * before touching members, because the screen and this part of it may be gone.
 */
#include "app/screens/media_detail/media_detail_watchlist.h"

#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/i18n/translations.h"
#include "app/screens/catalog_menu_watchlist.h"
#include "app/screens/media_detail/media_detail_log.h"
#include "app/screens/media_detail/media_detail_screen.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <utility>

namespace zorvan {

MediaDetailWatchlist::MediaDetailWatchlist(MediaDetailScreenState &screen) : m_screen(screen) {}

void MediaDetailWatchlist::notifyChanged()
{
    m_sections.notify();
    Q_EMIT changed();
}

MediaDetailWatchlist::~MediaDetailWatchlist()
{
    // Safe to repeat after an explicit dispose(), which leaves the connection list empty.
    dispose();
}

void MediaDetailWatchlist::initWatchlistState()
{
    if (m_screen.isOffline())
        return;
    const MediaItem item = m_screen.metadata();
    if (!item.isMovie() && !item.isShow())
        return;
    QPointer<CatalogSourcesProvider> provider = m_screen.environment().catalogSources();
    if (!provider || provider->isDisposed() || !m_screen.environment().watchlistMutations())
        return;
    for (const std::shared_ptr<CatalogSource> &source : provider->watchlistCapableSources()) {
        // Stored as a weak pointer, so following a source does not keep it alive. Users of the
        // list have to lock each entry first.
        m_watchlistSources << source;
        m_listeners << connect(&source->watchlistChanges(), &WatchlistChangeNotifier::changed, this,
                               &MediaDetailWatchlist::onWatchlistSourceChanged);
        startWatchlistLoad(source);
    }
    m_screen.startDetached(resolveWatchlistIds(provider), "Watchlist resolution failed");
}

void MediaDetailWatchlist::dispose()
{
    for (const QMetaObject::Connection &listener : std::as_const(m_listeners))
        disconnect(listener);
    m_listeners.clear();
}

QList<std::shared_ptr<CatalogSource>> MediaDetailWatchlist::watchlistSources() const
{
    QList<std::shared_ptr<CatalogSource>> alive;
    for (const std::weak_ptr<CatalogSource> &source : m_watchlistSources) {
        if (std::shared_ptr<CatalogSource> locked = source.lock())
            alive << std::move(locked);
    }
    return alive;
}

void MediaDetailWatchlist::onWatchlistSourceChanged()
{
    if (m_screen.isMounted())
        m_screen.watchlistChanged();
}

MediaDetailWatchlist::Summary MediaDetailWatchlist::summary() const
{
    return summaryFor(m_screen.metadata().kind());
}

// One yes decides at once; a no only counts if no yes follows. Answers of no, none, yes give on;
// no, none give off; none alone gives unknown.
MediaDetailWatchlist::Summary MediaDetailWatchlist::summaryFor(MediaKind kind) const
{
    bool anyNo = false;
    for (const WatchlistCandidate &candidate : m_watchlistCandidates) {
        const std::shared_ptr<CatalogSource> source = candidate.lockedSource();
        // A source that has been destroyed counts as one that has not answered, not as a no.
        const std::optional<bool> answer = source ? source->isOnWatchlist(kind, candidate.ids) : std::nullopt;
        if (answer == true)
            return Summary::on;
        anyNo = anyNo || answer == false;
    }
    return anyNo ? Summary::off : Summary::unknown;
}

QCoro::Task<void> MediaDetailWatchlist::resolveWatchlistIds(QPointer<CatalogSourcesProvider> provider)
{
    // Taken before the first suspension, because afterwards it is the only thing that may be asked
    // whether this object still exists.
    const LifeGuard::Token self = m_life.token();
    try {
        if (!provider || provider->isDisposed())
            co_return;
        QList<WatchlistCandidate> candidates =
                co_await provider->watchlistCandidatesFor(m_screen.metadata(), m_screen.getServerBoundMediaClient());
        // The token is tested before m_screen is read, as that reference belongs to this object.
        // An empty result keeps the previous candidates and reports no change.
        if (!self.alive() || !m_screen.isMounted() || candidates.isEmpty())
            co_return;
        m_watchlistCandidates = std::move(candidates);
        m_screen.watchlistChanged();
    } catch (...) {
        // Uses no member, since the exception may arrive after this object is gone.
        appLogger(lcMediaDetail())
                .debug(QStringLiteral("Watchlist external-id resolution failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<void> MediaDetailWatchlist::handleWatchlistTogglePressed(MediaItem item, std::optional<QPointF> button)
{
    if (m_watchlistCandidates.isEmpty() || m_isTogglingWatchlist)
        co_return;
    // Without a yes or no there is no state to reverse, so the press starts the loads again
    // instead of changing anything. The user has to press once more when an answer is in.
    if (summaryFor(item.kind()) == Summary::unknown) {
        for (const WatchlistCandidate &candidate : std::as_const(m_watchlistCandidates)) {
            if (const std::shared_ptr<CatalogSource> source = candidate.lockedSource())
                startWatchlistLoad(source);
        }
        co_return;
    }
    const LifeGuard::Token self = m_life.token();
    if (m_watchlistCandidates.size() == 1) {
        co_await m_life.guard(toggleWatchlistOn(std::move(item), m_watchlistCandidates.first()));
        co_return;
    }
    if (!button)
        co_return;
    QList<MediaWatchlistCandidate> rows;
    // Holds the candidates behind the rows as they were offered. The choice is looked up here, so
    // a change to m_watchlistCandidates while the chooser is open cannot alter what was picked.
    QList<WatchlistCandidate> shown;
    for (const WatchlistCandidate &candidate : std::as_const(m_watchlistCandidates)) {
        if (!candidate.lockedSource())
            continue;
        rows << CatalogMenuWatchlist::describe(item.kind(), candidate);
        shown << candidate;
    }
    MediaDetailScreenEnvironment &environment = m_screen.environment();
    const bool focusFirst = environment.isKeyboardMode() || environment.isTv();
    // Captures the shared environment rather than this object, so the callback does not reach
    // through the screen.
    CatalogMenuWatchlist::ShowChooser show = [env = m_screen.sharedEnvironment()](AppMenuRequest request) {
        return env->showWatchlistSourceChooser(std::move(request));
    };
    const std::optional<MediaWatchlistCandidate> chosen =
            co_await chooseWatchlistSource(std::move(show), environment.texts(), rows, focusFirst, button);
    // Covers a chooser closed without a choice as well as a screen that went away while it was
    // open.
    if (!chosen || !self.alive() || !m_screen.isMounted())
        co_return;
    for (const WatchlistCandidate &candidate : std::as_const(shown)) {
        const std::shared_ptr<CatalogSource> source = candidate.lockedSource();
        // Rows are matched back by source id, not by position. If the chosen source has been
        // destroyed meanwhile, nothing matches and the press ends without a change.
        if (source && enumName(source->id()) == chosen->sourceId) {
            co_await m_life.guard(toggleWatchlistOn(std::move(item), candidate));
            co_return;
        }
    }
}

QCoro::Task<void> MediaDetailWatchlist::toggleWatchlistOn(MediaItem item, WatchlistCandidate candidate)
{
    const std::shared_ptr<CatalogSource> source = candidate.lockedSource();
    // Asked again here rather than passed in, because the answer may have changed while the
    // chooser was open.
    const std::optional<bool> answer = source ? source->isOnWatchlist(item.kind(), candidate.ids) : std::nullopt;
    WatchlistMutationGuard *inFlight = m_screen.environment().watchlistMutations();
    if (!answer || m_isTogglingWatchlist || !inFlight)
        co_return;
    const LifeGuard::Token self = m_life.token();
    // Set with no suspension between the test above and this line, so on the UI thread two presses
    // cannot both get past the test.
    m_isTogglingWatchlist = true;
    try {
        // The last argument is the opposite of the current answer: an item that is on the list
        // passes false, one that is off it passes true.
        co_await mutateWatchlistMembership(*inFlight, item.kind(), std::move(candidate), !*answer);
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        appLogger(lcMediaDetail()).debug(QStringLiteral("Watchlist change failed"), errorText(failure));
        if (self.alive() && m_screen.isMounted())
            m_screen.environment().showSnackBar(watchlistChangeFailureText(m_screen.environment().texts(), failure),
                                                SnackBarType::error);
    }
    // Runs after success and failure alike, otherwise one failed change would block the button
    // from then on. Being unmounted does not matter here, only being destroyed, since this writes
    // a member.
    if (self.alive())
        m_isTogglingWatchlist = false;
}

} // namespace zorvan
