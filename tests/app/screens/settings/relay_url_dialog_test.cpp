/*
 * Works the relay URL dialog with mouse clicks and key presses, and checks what is stored and
 * whether the dialog stays open. open() starts the dialog's coroutine over the home and keeps its
 * task, and a flag turns true once that coroutine ends. Text is set through the field's
 * controller, a button is clicked, and closes() waits for the flag before the stored value is
 * read. Refused text leaves the coroutine running and the dialog on the navigator, so the same
 * dialog can be tried again.
 */
#include "app/screens/settings/relay_url_dialog.h"

#include "app/composition/context/app_context.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translation_provider.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/text_input/focusable_text_field.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The dialog over the settings of a fresh context, opened from a home button.
class RelayUrlDialogScene : public test::UiScene
{
public:
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(test::homeButtonQml);
    }
    void TearDown() override
    {
        // A test may end with its dialog still open, as the one for refused text does, so it is
        // popped before the scene is taken down.
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        UiScene::TearDown();
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
        // These values are reached through a static call and do not belong to the fixture, so they
        // are cleared to keep them out of the next test.
        LogRedactionManager::clearTrackedValues();
    }

    void open()
    {
        // The flag must be reset first: a test may open the dialog several times, and closes()
        // would return at once on the true left by the dialog before.
        done = false;
        task.emplace(test::markDone(showRelayUrlDialog(home, settings, locale.currentTranslations()), &done));
        frame(2);
        ASSERT_EQ(navigator->depth(), 2);
    }
    // Reads the settings and not the dialog. No value means that no custom relay is set, which is
    // not the same as an empty text.
    std::optional<QString> stored() { return SettingsCatalogue::customRelayUrl.readFrom(*settings); }
    // Gives null when the field is missing or is of another type, which is why tests assert on it
    // before they use it.
    TextEditingController *field() const
    {
        auto *found = qobject_cast<FocusableTextFieldBase *>(item("RelayUrlField"));
        return found ? found->controller() : nullptr;
    }
    bool errorShown() const
    {
        QQuickItem *error = item("RelayUrlError");
        return error && error->isVisible();
    }
    void click(const char *name)
    {
        QQuickItem *target = item(name);
        QQuickItem *panel = item("dialogPanel");
        ASSERT_TRUE(target && panel) << name;
        // Not before the panel is laid out: a click beside it dismisses the dialog.
        const auto sceneRect = [](QQuickItem *of) {
            return of->mapRectToScene(QRectF(0, 0, of->width(), of->height()));
        };
        ASSERT_TRUE(test::spinUntil([&] {
            const QRectF rect = sceneRect(target);
            return !rect.isEmpty() && sceneRect(panel).contains(rect);
        })) << name;
        // The centre is worked out only after the wait, since the button may still have moved
        // while the panel was being laid out.
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, {}, centre.toPoint());
        frame();
    }
    // Until the dialog has closed (a write completes in a later turn).
    bool closes()
    {
        return test::spinUntil([&] { return done; });
    }

    // Members are destroyed from the last to the first, so the task goes before the settings and
    // the context, and the temporary root goes last.
    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    i18n::TranslationProvider translations{locale};
    std::optional<QCoro::Task<void>> task;
    bool done = false;
};

TEST_F(RelayUrlDialogScene, WithoutACustomRelayTheFieldIsEmptyFocusedAndHinted)
{
    open();
    EXPECT_EQ(focusedName(), u"RelayUrlField"_s);
    ASSERT_TRUE(field());
    EXPECT_EQ(field()->text(), QString());
    QQuickItem *placeholder = item("fieldPlaceholder");
    ASSERT_TRUE(placeholder);
    EXPECT_TRUE(placeholder->isVisible());
    // The hint is an item of its own, so the example address is on show while the field's text
    // stays empty.
    EXPECT_EQ(placeholder->property("text").toString(), u"https://relay.example.com"_s);
    EXPECT_FALSE(errorShown());
    QQuickItem *save = item("RelayUrlSave");
    ASSERT_TRUE(save);
    FocusNode *saveNode = FocusNode::of(save);
    ASSERT_TRUE(saveNode);
    EXPECT_EQ(saveNode->debugLabel(), u"WatchTogetherRelaySave"_s);
}

// What Save stores: the canonical form, or nothing at all for blank text; the
// dialog closes each time.
TEST_F(RelayUrlDialogScene, SaveStoresTheCanonicalBaseOrClearsTheRelay)
{
    struct Case
    {
        QString typed;
        std::optional<QString> stored;
    };
    const Case cases[] = {
            {u"https://r.example:443/a//"_s, u"https://r.example/a"_s},
            {u"https://r.example:8443"_s, u"https://r.example:8443"_s},
            {u"  http://relay.local:80/base/  "_s, u"http://relay.local/base"_s},
            {u"   "_s, std::nullopt},
    };
    for (const Case &c : cases) {
        // Each case starts from a stored relay again, so the blank text has something to clear and
        // the other cases something to replace.
        runTask(settings->write(SettingsCatalogue::customRelayUrl, std::optional<QString>(u"https://old.example"_s)));
        open();
        ASSERT_TRUE(field());
        EXPECT_EQ(field()->text(), u"https://old.example"_s) << "the field starts with the stored value";
        field()->setText(c.typed);
        click("RelayUrlSave");
        ASSERT_TRUE(closes()) << c.typed.toStdString();
        EXPECT_EQ(stored(), c.stored) << c.typed.toStdString();
        EXPECT_EQ(navigator->depth(), 1);
    }
}

// Text that is no relay base URL shows the error and keeps the dialog open
// with nothing written; one more character takes the error away.
TEST_F(RelayUrlDialogScene, RefusedTextShowsTheErrorUntilTheNextEdit)
{
    // With a known value stored beforehand, a write made by mistake would show as a change.
    runTask(settings->write(SettingsCatalogue::customRelayUrl, std::optional<QString>(u"https://kept.example"_s)));
    // In order: a scheme other than HTTP or HTTPS, a query, a fragment, a user name with password,
    // port 0, and text that is no URL.
    const QString refused[] = {
            u"ftp://r.example"_s,           u"https://r.example/a?room=1"_s, u"https://r.example/a#top"_s,
            u"https://user:pw@r.example"_s, u"https://r.example:0"_s,        u"not a url"_s,
    };
    // Opened once for all the texts, so each refusal must leave the dialog fit for another try.
    open();
    for (const QString &text : refused) {
        field()->setText(text);
        click("RelayUrlSave");
        frame();
        EXPECT_EQ(navigator->depth(), 2) << text.toStdString();
        EXPECT_TRUE(errorShown()) << text.toStdString();
        EXPECT_EQ(item("RelayUrlError")->property("text").toString(), u"Enter a valid HTTP or HTTPS relay base URL."_s);
        EXPECT_EQ(stored(), u"https://kept.example"_s);

        // The added character need not make the text valid: "not a urlx" is still refused by Save.
        // The edit itself takes the error away, not a new check of the text.
        field()->setText(text + u"x"_s);
        frame();
        EXPECT_FALSE(errorShown()) << "typing clears the error of " << text.toStdString();
    }
    EXPECT_FALSE(done);
}

TEST_F(RelayUrlDialogScene, TheDoneKeyMovesToSaveWithoutSaving)
{
    open();
    ASSERT_EQ(focusedName(), u"RelayUrlField"_s);
    field()->setText(u"https://r.example"_s);
    // With the field focused, Return only moves the focus. The same key pressed again below
    // reaches Save, which then stores the text.
    press(Qt::Key_Return);
    frame();
    EXPECT_EQ(focusedName(), u"RelayUrlSave"_s);
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(stored(), std::nullopt);

    // Select on Save then saves.
    press(Qt::Key_Return);
    ASSERT_TRUE(closes());
    EXPECT_EQ(stored(), u"https://r.example"_s);
}

TEST_F(RelayUrlDialogScene, ResetToDefaultClearsTheRelayAndCancelWritesNothing)
{
    runTask(settings->write(SettingsCatalogue::customRelayUrl, std::optional<QString>(u"https://kept.example"_s)));
    open();
    // The typed text differs from the stored one, so a Cancel that saved would be seen.
    field()->setText(u"https://typed.example"_s);
    click("RelayUrlCancel");
    ASSERT_TRUE(closes());
    EXPECT_EQ(stored(), u"https://kept.example"_s);

    open();
    // Reset stores the change and closes the dialog by itself; Save is not pressed.
    click("RelayUrlReset");
    ASSERT_TRUE(closes());
    EXPECT_EQ(stored(), std::nullopt);
}

} // namespace
} // namespace zorvan
