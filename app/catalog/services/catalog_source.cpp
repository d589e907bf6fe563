/*
 * Trims what a catalogue service answered before the program keeps it, and also reads hub styles
 * and shuts down the watchlist notifier. boundAnsweredPage() first cuts the number of entries and
 * then passes each one left to boundAnsweredEntry(), which shortens texts and lists in place. The
 * limits come from answer_bounds.
 */
#include "app/catalog/services/catalog_source.h"

#include "app/catalog/services/catalog_log.h"
#include "app/utils/answer_bounds.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

void catalogBoundNames(std::optional<QStringList> &names)
{
    if (!names)
        return;
    // The count is cut before the texts, so no work goes into names that are dropped anyway.
    if (names->size() > answer_bounds::kMaxNestedEntries)
        names->resize(answer_bounds::kMaxNestedEntries);
    for (QString &name : *names)
        name = answer_bounds::cut(std::move(name), answer_bounds::kMaxNameLength);
}

// One template serves lists of different element types; an absent list stays absent rather than
// becoming empty.
template <typename T>
void catalogBoundEntries(std::optional<QList<T>> &list)
{
    if (list && list->size() > answer_bounds::kMaxNestedEntries)
        list->resize(answer_bounds::kMaxNestedEntries);
}

} // namespace

void boundAnsweredEntry(CatalogItem &entry)
{
    using namespace answer_bounds;
    entry.title = cut(std::move(entry.title), kMaxNameLength);
    if (entry.altTitles.size() > kMaxNestedEntries)
        entry.altTitles.resize(kMaxNestedEntries);
    for (QString &title : entry.altTitles)
        title = cut(std::move(title), kMaxNameLength);
    // The loop runs over addresses so that the entry's own fields change, not copies of them.
    for (std::optional<QString> *name : {&entry.certification, &entry.network, &entry.originalTitle})
        *name = cut(std::move(*name), kMaxNameLength);
    for (std::optional<QString> *text :
         {&entry.overview, &entry.tagline, &entry.background, &entry.contentAdvisory, &entry.trailerUrl,
          &entry.posterUrl, &entry.backdropUrl, &entry.logoUrl, &entry.bannerUrl})
        *text = cut(std::move(*text), kMaxTextLength);
    for (std::optional<QStringList> *names : {&entry.genres, &entry.studios, &entry.countries, &entry.languages})
        catalogBoundNames(*names);
    catalogBoundEntries(entry.credits);
    catalogBoundEntries(entry.tags);
    catalogBoundEntries(entry.links);
    catalogBoundEntries(entry.recommenders);
    catalogBoundEntries(entry.cast);
    catalogBoundEntries(entry.ratings);
    catalogBoundEntries(entry.ranks);
}

void boundAnsweredPage(CatalogPage &page, qsizetype asked, const QString &what)
{
    const qsizetype take = answer_bounds::entriesToTake(std::min(asked, answer_bounds::kMaxPageEntries));
    if (page.items.size() > take) {
        // Logged before the resize, while the original size is still known: with a take of 20, a
        // page of 25 reports both numbers and then loses its last 5 entries.
        answer_bounds::logDroppedEntries(appLogger(lcCatalog()), what, take, page.items.size());
        page.items.resize(take);
    }
    for (CatalogItem &entry : page.items)
        boundAnsweredEntry(entry);
}

std::optional<CatalogHubStyle> catalogHubStyleFromText(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return enumFromName<CatalogHubStyle>(*text);
}

void WatchlistChangeNotifier::dispose()
{
    DisposableChangeNotifier::dispose();
    disconnect();
}

} // namespace zorvan
