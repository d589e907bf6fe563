/*
 * Runs openCatalogLink over a table of URLs with a fake launcher that accepts everything, so a
 * refusal has to come from the link check itself.
 */
#include "app/catalog/widgets/catalog_link_launcher.h"
#include "app/widgets/dialogs/update_notice.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

struct RecordingLinkLauncher final : UrlLauncher
{
    QList<QUrl> opened;
    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};

} // namespace

TEST(CatalogLinks, OnlyHttpAndHttpsLinksReachTheBrowser)
{
    const struct
    {
        const char *url;
        bool opened;
    } cases[] = {{"https://anilist.co/anime/1", true}, {" https://www.crunchyroll.com/series/x ", true},
                 {"http://anilist.co/anime/1", true},  {"javascript:alert(1)", false},
                 {"file:///etc/passwd", false},        {"zorvan://x", false},
                 {"https:///no-host", false},          {"", false}};
    for (const auto &c : cases) {
        RecordingLinkLauncher launcher;
        // Without this, the message logged for one refused row would fail a later row that opens.
        MemoryLogOutput::clearLogs();
        const CatalogLink link{.label = QStringLiteral("Site"), .url = QString::fromUtf8(c.url)};
        EXPECT_EQ(openCatalogLink(launcher, link), c.opened) << c.url;
        EXPECT_EQ(launcher.opened.size(), c.opened ? 1 : 0) << c.url;
        // Refusals must leave a log message, and successful opens must not.
        EXPECT_EQ(test::loggedContaining(QStringLiteral("Catalog link not opened")), !c.opened) << c.url;
    }
}
