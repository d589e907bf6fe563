#pragma once

#include <QString>

#include <optional>

// A walk over a server's pages (offset and limit) trusts the server to honour
// both. A server that ignores them could make the walk loop or grow without
// end; this guard stops it and says why.

namespace zorvan {

// What to do with a page just read.
enum class PageWalkStep {
    keepAndContinue, // use it; the walk may go on
    keepAndStop, // use it, then stop
    dropAndStop, // a page already seen: leave it out and stop
};

// Why a guard stopped its walk.
enum class PageWalkStop {
    oversizedPage, // a page held more entries than asked
    repeatedPage, // a page began with the previous page's first entry
    pageCap, // the most pages a walk may read were read
};

// One per walk. Before each fetch ask mayFetch(); after it hand the page to
// check(). Every stop is logged once (lcHttp, a warning) with the label.
class PageWalkGuard
{
public:
    static constexpr int kDefaultMaxPages = 10'000;

    explicit PageWalkGuard(QString label, int maxPages = kDefaultMaxPages);

    // False once `maxPages` pages were read (`entries` read so far go in the log line).
    bool mayFetch(qsizetype entries);
    // Judges a page of `received` entries asked for with `requested`, whose
    // first entry is known by `firstKey` (none when empty or without a key:
    // then repeats cannot be told).
    PageWalkStep check(int requested, qsizetype received, const std::optional<QString> &firstKey);

    int pages() const { return m_pages; }
    std::optional<PageWalkStop> stopped() const { return m_stopped; }

private:
    void stop(PageWalkStop reason, const QString &message);

    QString m_label;
    int m_maxPages;
    int m_pages = 0;
    std::optional<QString> m_previousFirst;
    std::optional<PageWalkStop> m_stopped;
};

} // namespace zorvan
