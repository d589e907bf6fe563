/*
 * Tests the update notice at start-up, from the setting that allows the check, through the answer
 * of the update service, to what each button of the dialog does. The service is replaced by a
 * function that returns a prepared map, and the system's link opener by one that only records. A
 * check whose dialog is shown stays pending until the dialog is closed, so navigator depth and the
 * done flag together tell which way it went. The settings must be loaded from the context before a
 * check can run.
 */
#include "app/widgets/dialogs/update_notice.h"

#include "app/i18n/translations.h"
#include "app/services/platform/update_service.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/errors.h"
#include "tests/app/widgets/context_scene.h"
#include "tests/support/event_loop.h"

#include <list>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Accepts every address and records it. When a link below is not launched, the refusal therefore
// comes from the code under test and not from this launcher.
struct NoticeLinkLauncher final : UrlLauncher
{
    QList<QUrl> launched;
    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        launched << url;
        return true;
    }
};

// An invalid QVariant for hasUpdate leaves the key out altogether, which is a different case from
// false. currentVersion is a number on purpose of the text check: 1.5 has to appear as "Current:
// 1.5".
QVariantMap updateAnswer(const QString &releaseUrl, QVariant hasUpdate = true)
{
    QVariantMap info{{u"latestVersion"_s, u"2.0.0"_s}, {u"releaseUrl"_s, releaseUrl}, {u"currentVersion"_s, 1.5}};
    if (hasUpdate.isValid())
        info.insert(u"hasUpdate"_s, hasUpdate);
    return info;
}

class UpdateNoticeScene : public test::ContextScene
{
protected:
    void SetUp() override
    {
        // The base set-up comes first, because the settings are taken from the context.
        ContextScene::SetUp();
        settings = test::runTask(context->preferences().settings());
    }
    UpdateDialogServices services() { return {settings->store(), launcher}; }
    // Runs the start-up check with `answer` as the update service's, counting the asks.
    bool runCheck(std::optional<QVariantMap> answer, bool *done)
    {
        UpdateCheck check = [this, answer]() -> QCoro::Task<std::optional<QVariantMap>> {
            ++checks;
            co_return answer;
        };
        // The task is kept in a member because a check with an open dialog is still waiting when
        // this function returns.
        pending = std::make_unique<QCoro::Task<void>>(
                test::markDone(checkForUpdatesOnStartup(home, *settings, texts(), services(), check), done));
        frame(2);
        // Depth 2 is the dialog on top of the home page.
        return navigator->depth() == 2;
    }
    QString textOf(const char *name) const
    {
        QQuickItem *found = item(name);
        // A missing item yields a text no label has, so the comparison fails with a readable value
        // instead of reading through a null pointer.
        return found ? found->property("text").toString() : u"<missing>"_s;
    }

    std::shared_ptr<SettingsService> settings;
    NoticeLinkLauncher launcher;
    std::unique_ptr<QCoro::Task<void>> pending;
    // A list keeps the address of each flag valid while more are added, and markDone is handed
    // such an address for a check that may finish later.
    std::list<bool> finished;
    int checks = 0;
};

TEST_F(UpdateNoticeScene, TheDialogShowsOnlyForAnAnswerThatHasAnUpdate)
{
    struct Case
    {
        const char *name;
        std::optional<QVariantMap> answer;
        bool dialog;
    };
    // Only the boolean true counts as an update; the text "true" does not. The case with a dialog
    // has to stay last, because its open route would make the depth wrong for any case after it,
    // and the checks after the loop read its labels.
    const std::vector<Case> cases = {
            {"no information", std::nullopt, false},
            {"hasUpdate false", updateAnswer(u"https://example.org/r"_s, false), false},
            {"hasUpdate missing", updateAnswer(u"https://example.org/r"_s, QVariant()), false},
            {"hasUpdate as text", updateAnswer(u"https://example.org/r"_s, u"true"_s), false},
            {"an update", updateAnswer(u"https://example.org/r"_s), true},
    };
    for (const Case &c : cases) {
        // A dialog left open ends its check as the scene goes, after this loop.
        bool &done = finished.emplace_back(false);
        EXPECT_EQ(runCheck(c.answer, &done), c.dialog) << c.name;
        // Without a dialog the check has finished by now; with one it is still waiting for a
        // button.
        EXPECT_EQ(done, !c.dialog) << c.name;
    }
    EXPECT_EQ(checks, int(cases.size()));
    EXPECT_EQ(textOf("updateVersion"), u"Version 2.0.0 is available"_s);
    EXPECT_EQ(textOf("updateCurrent"), u"Current: 1.5"_s);
    EXPECT_EQ(navigator->currentRoute()->item()->property("title").toString(), u"Update Available"_s);
    EXPECT_EQ(textOf("laterButton"), u"Later"_s);
}

TEST_F(UpdateNoticeScene, NothingIsAskedWhenTheSettingIsOffAndAFailingCheckShowsNothing)
{
    test::runTask(settings->write(SettingsCatalogue::autoCheckUpdatesOnStartup, false));
    bool done = false;
    EXPECT_FALSE(runCheck(updateAnswer(u"https://example.org/r"_s), &done));
    EXPECT_TRUE(done);
    // With the setting off the check ends before the service is asked, even though an update was
    // on offer.
    EXPECT_EQ(checks, 0);

    test::runTask(settings->write(SettingsCatalogue::autoCheckUpdatesOnStartup, true));
    // The co_return behind the throw is never reached, but it makes the lambda a coroutine. The
    // error is then kept in the task and thrown where the task is awaited, not at the call itself.
    UpdateCheck failing = []() -> QCoro::Task<std::optional<QVariantMap>> {
        throw StateError(u"no feed"_s);
        co_return std::nullopt;
    };
    bool failed = false;
    auto task = test::markDone(checkForUpdatesOnStartup(home, *settings, texts(), services(), failing), &failed);
    frame(2);
    EXPECT_TRUE(failed) << "logged, not thrown";
    EXPECT_EQ(navigator->depth(), 1);

    EXPECT_EQ(test::runTask(UpdateService::performUpdateCheck()), std::nullopt) << "this build has no source";
}

TEST_F(UpdateNoticeScene, SkipStoresTheVersionAndViewReleaseOpensOnlyHttps)
{
    struct Case
    {
        const char *name;
        QString releaseUrl;
        const char *button;
        bool opened;
        bool skipped;
    };
    const std::vector<Case> cases = {
            {"Later", u"https://example.org/r"_s, "laterButton", false, false},
            {"Skip This Version", u"https://example.org/r"_s, "skipButton", false, true},
            {"View Release over https", u"https://example.org/releases/2.0.0"_s, "viewReleaseButton", true, false},
            {"View Release over http", u"http://example.org/r"_s, "viewReleaseButton", false, false},
            {"View Release of a file", u"file:///etc/passwd"_s, "viewReleaseButton", false, false},
            {"View Release of a script", u"javascript:alert(1)"_s, "viewReleaseButton", false, false},
            {"View Release of nothing", QString(), "viewReleaseButton", false, false},
    };
    for (const Case &c : cases) {
        // The launcher and the store outlive a round. Without this reset the version stored by the
        // skip case would still be found in the cases that expect none.
        launcher.launched.clear();
        test::runTask(settings->store().remove(UpdateService::skippedVersionKey()));
        bool done = false;
        ASSERT_TRUE(runCheck(updateAnswer(c.releaseUrl), &done)) << c.name;
        // The signal is raised on the button directly, so the result does not depend on which
        // button has the focus.
        QMetaObject::invokeMethod(item(c.button), "pressed");
        // The round must not end before the check does, because done lives only inside the loop
        // body.
        test::spinUntil([&] { return done; });
        frame();
        EXPECT_TRUE(done) << c.name;
        // Every button closes the dialog, including View Release with an address that is not
        // opened.
        EXPECT_EQ(navigator->depth(), 1) << c.name;
        EXPECT_EQ(launcher.launched, c.opened ? QList<QUrl>{QUrl(c.releaseUrl)} : QList<QUrl>{}) << c.name;
        // The stored value is the latestVersion of the answer, 2.0.0.
        EXPECT_EQ(settings->store().getString(UpdateService::skippedVersionKey()),
                  c.skipped ? std::optional<QString>(u"2.0.0"_s) : std::nullopt)
                << c.name;
    }
}

} // namespace
} // namespace zorvan
