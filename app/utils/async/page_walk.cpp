/*
 * Bounds a page walk through state kept between calls: the caller alternates mayFetch() and
 * check(), and the first stop reason sticks. From then on mayFetch() answers false, so the walk
 * ends even if a returned step is ignored.
 */
#include "app/utils/async/page_walk.h"

#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

namespace zorvan {

PageWalkGuard::PageWalkGuard(QString label, int maxPages) : m_label(std::move(label)), m_maxPages(maxPages) {}

void PageWalkGuard::stop(PageWalkStop reason, const QString &message)
{
    if (m_stopped)
        return;
    m_stopped = reason;
    appLogger(lcHttp()).warning(m_label + QStringLiteral(": ") + message);
}

bool PageWalkGuard::mayFetch(qsizetype entries)
{
    if (m_stopped)
        return false;
    if (m_pages < m_maxPages)
        return true;
    stop(PageWalkStop::pageCap,
         QStringLiteral("stopped after %1 pages (%2 items); the server keeps sending full "
                        "pages without reaching its total")
                 .arg(m_pages)
                 .arg(entries));
    return false;
}

PageWalkStep PageWalkGuard::check(int requested, qsizetype received, const std::optional<QString> &firstKey)
{
    // Without the firstKey test, two keyless pages in a row would compare equal and count as a
    // repeat.
    if (firstKey && m_previousFirst == firstKey) {
        stop(PageWalkStop::repeatedPage,
             QStringLiteral("page %1 starts with the previous page's first entry; the "
                            "server ignores the start offset, stopping")
                     .arg(m_pages + 1));
        return PageWalkStep::dropAndStop;
    }
    // Counted after the repeat test, so a dropped page leaves pages() unchanged.
    ++m_pages;
    m_previousFirst = firstKey;
    // Asked for 50 and given 80, the walk keeps all 80 and stops; a short page passes.
    if (received > requested) {
        stop(PageWalkStop::oversizedPage,
             QStringLiteral("page %1 holds %2 entries where %3 were asked; the server ignores the page size, stopping")
                     .arg(m_pages)
                     .arg(received)
                     .arg(requested));
        return PageWalkStep::keepAndStop;
    }
    return m_stopped ? PageWalkStep::keepAndStop : PageWalkStep::keepAndContinue;
}

} // namespace zorvan
