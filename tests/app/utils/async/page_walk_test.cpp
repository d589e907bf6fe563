/*
 * Feeds a page walk guard scripted pages and checks what it decides for each, why it ended the
 * walk and what it logged. Each row of one table is a whole walk: the loop asks mayFetch() with
 * the entries counted so far, passes the page to check(), then adds its size to the count. After
 * the last page it looks at the stop reason and at the log, which is shared between rows and so is
 * cleared before each.
 */
#include "app/utils/async/page_walk.h"
#include "app/utils/logging/app_logger.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

struct PageWalkTestPage
{
    int requested;
    qsizetype received;
    // Key of the page's first entry, compared with the previous page's; empty when the entries
    // have no key.
    std::optional<QString> first;
    PageWalkStep step;
};

struct WalkCase
{
    const char *name;
    int maxPages;
    QList<PageWalkTestPage> pages;
    bool mayFetchAfter; // asked once more after the last page
    std::optional<PageWalkStop> stopped;
    QString logged; // the warning's text after "walk: ", empty for none
};

// Picks out the guard's own lines by the name it was built with, so other log output cannot upset
// the count.
QList<LogEntry> warnings()
{
    QList<LogEntry> out;
    for (const LogEntry &e : MemoryLogOutput::getLogs())
        if (e.level == LogLevel::warning && e.message.startsWith(u"walk: "))
            out << e;
    return out;
}

TEST(PageWalkGuard, StopsOnOversizedOrRepeatedPagesAndAtTheCap)
{
    using S = PageWalkStep;
    const QString a = QStringLiteral("a");
    const QString b = QStringLiteral("b");
    const WalkCase cases[] = {
            {"HonestServer", 10, {{50, 50, a, S::keepAndContinue}, {50, 20, b, S::keepAndContinue}}, true, {}, {}},
            {"PageSizeIgnored",
             10,
             {{50, 120, a, S::keepAndStop}},
             false,
             PageWalkStop::oversizedPage,
             "page 1 holds 120 entries where 50 were asked; the server ignores the page size, stopping"},
            {"OffsetIgnored",
             10,
             {{50, 50, a, S::keepAndContinue}, {50, 50, a, S::dropAndStop}},
             false,
             PageWalkStop::repeatedPage,
             "page 2 starts with the previous page's first entry; the server ignores the start offset, stopping"},
            // Without keys repeats cannot be told; only the cap ends it.
            {"NoKeysReachTheCap",
             3,
             {{50, 50, {}, S::keepAndContinue}, {50, 50, {}, S::keepAndContinue}, {50, 50, {}, S::keepAndContinue}},
             false,
             PageWalkStop::pageCap,
             "stopped after 3 pages (150 items); the server keeps sending full pages without reaching its total"},
            // The same first entry two pages apart is not a repeat of the previous page.
            {"EarlierFirstEntryAgainIsNotARepeat",
             10,
             {{1, 1, a, S::keepAndContinue}, {1, 1, b, S::keepAndContinue}, {1, 1, a, S::keepAndContinue}},
             true,
             {},
             {}},
    };
    for (const WalkCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Without this, the warning of an earlier row would still be there and break the count of
        // one.
        MemoryLogOutput::clearLogs();
        PageWalkGuard guard(QStringLiteral("walk"), c.maxPages);
        qsizetype entries = 0;
        for (const PageWalkTestPage &page : c.pages) {
            ASSERT_TRUE(guard.mayFetch(entries));
            EXPECT_EQ(guard.check(page.requested, page.received, page.first), page.step);
            // A dropped page is counted too. The running count is what the cap warning reports:
            // three pages of 50 give its "150 items".
            entries += page.received;
        }
        EXPECT_EQ(guard.mayFetch(entries), c.mayFetchAfter);
        EXPECT_EQ(guard.mayFetch(entries), c.mayFetchAfter); // asking again changes nothing
        EXPECT_EQ(guard.stopped(), c.stopped);
        const QList<LogEntry> logged = warnings();
        if (c.logged.isEmpty()) {
            EXPECT_TRUE(logged.isEmpty());
        } else {
            ASSERT_EQ(logged.size(), 1); // logged once
            EXPECT_EQ(logged.first().message, QStringLiteral("walk: ") + c.logged);
        }
    }
}

} // namespace
