/*
 * Checks that a sign-in page goes on to the browser only when its address is https and names a
 * host. Addresses pass through SignInPageLauncher, first directly and then from the dialog's open
 * call, into a launcher that only records them.
 */
#include "app/widgets/account/auth_error_banner.h"
#include "app/widgets/dialogs/update_notice.h"
#include "tests/support/memory_log.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Records the pages handed to the browser.
struct RecordingSignInLauncher final : UrlLauncher
{
    QList<QUrl> opened;
    // Agrees to everything, so a refusal seen in the tests can only come from SignInPageLauncher.
    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};

} // namespace

TEST(SignInPages, OnlyHttpsAddressesReachTheBrowser)
{
    // The scheme is matched without regard to case, and https with an empty host is refused.
    const struct
    {
        const char *url;
        bool opened;
    } cases[] = {{"https://relay.example/auth/page/session-1", true},
                 {"HTTPS://myanimelist.net/v1/oauth2/authorize?state=x", true},
                 {"http://relay.example/auth/page/session-1", false},
                 {"file:///etc/passwd", false},
                 {"javascript:alert(1)", false},
                 {"https:///no-host", false},
                 {"", false},
                 {"not a url", false}};
    for (const auto &c : cases) {
        RecordingSignInLauncher launcher;
        SignInPageLauncher pages(launcher);
        // Cleared for each row, or the message of an earlier refusal would satisfy the check for a
        // later one.
        MemoryLogOutput::clearLogs();
        EXPECT_EQ(pages.open(QString::fromUtf8(c.url)), c.opened) << c.url;
        EXPECT_EQ(launcher.opened.size(), c.opened ? 1 : 0) << c.url;
        EXPECT_EQ(test::loggedContaining(QStringLiteral("Sign-in page not opened")), !c.opened) << c.url;
    }
}

TEST(SignInPages, TheDialogsOpenButtonGoesThroughTheLauncher)
{
    PendingAuthDialogState dialog;
    dialog.setUrl(QStringLiteral("https://relay.example/auth/page/session-2"));
    // Without a launcher nothing opens.
    EXPECT_FALSE(dialog.open());
    RecordingSignInLauncher launcher;
    SignInPageLauncher pages(launcher);
    dialog.setLauncher(&pages);
    EXPECT_TRUE(dialog.open());
    // A page that is not https stays shown as the QR code and is not opened.
    dialog.setUrl(QStringLiteral("ftp://relay.example/"));
    EXPECT_FALSE(dialog.open());
    EXPECT_EQ(dialog.url(), QStringLiteral("ftp://relay.example/"));
    // One entry in all: neither the attempt without a launcher nor the ftp address added another.
    EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://relay.example/auth/page/session-2"))}));
}
