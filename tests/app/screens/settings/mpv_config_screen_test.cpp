#include "app/screens/settings/playback/mpv_config_screen.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translation_provider.h"
#include "app/navigation/navigator.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/services/settings/settings_service.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The page pushed over the scene's home from a fresh context, inside a snack
// bar messenger; the debouncer runs on the scene's manual clock.
class MpvConfigScene : public test::UiScene
{
public:
    void SetUp() override
    {
        QmlSingletons::provide(engine, translations);
        loadHome(test::homeButtonQml);
        messenger = new SnackBarMessengerState(window.contentItem());
        messenger->setSize(QSizeF(800, 600));
        navigator->setParentItem(messenger);
        frame();
    }
    void TearDown() override
    {
        settings->store().setFileWriter({});
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        UiScene::TearDown();
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
    }

    MpvConfigScreenParts parts()
    {
        return {.preferences = &context->preferences(),
                .texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); }};
    }
    // Opens the page as the playback page's row does.
    void open()
    {
        openMpvConfigScreen(home, parts());
        frame(2);
        ASSERT_EQ(navigator->depth(), 2);
        QQuickItem *view = navigator->currentRoute()->item();
        page = view->property("screen").value<MpvConfigScreenState *>();
        ASSERT_TRUE(page);
    }
    bool pageShown() const
    {
        return navigator->depth() == 2 && navigator->currentRoute()->item()->objectName() == u"MpvConfigScreen"_s;
    }
    // Lets the store's writes that are due complete.
    void settle()
    {
        test::drainEvents();
        runTask(settings->store().flush());
        test::drainEvents();
    }
    QString stored() const { return settings->read(SettingsCatalogue::mpvConfigText); }
    void type(const QString &text) { page->editor()->setText(text); }
    void failWrites()
    {
        settings->store().setFileWriter([](const QString &, const QByteArray &) {
            throw PreferenceStoreError(u"could not write: No space left on device"_s);
        });
    }
    QStringList snackBars()
    {
        QStringList shown;
        while (messenger->isShowing()) {
            shown.append(messenger->text());
            messenger->removeCurrentSnackBar();
        }
        return shown;
    }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings = runTask(context->preferences().settings());
    i18n::TranslationProvider translations{locale};
    SnackBarMessengerState *messenger = nullptr;
    MpvConfigScreenState *page = nullptr;
};

// Three keystrokes within the delay make one write, of the last text, 400 ms
// after the last of them.
TEST_F(MpvConfigScene, TypingWithinTheDelayWritesTheLastTextOnce)
{
    open();
    QSignalSpy writes(&settings->listenableOf(SettingsCatalogue::mpvConfigText), &ObservableValueBase::changed);
    type(u"a"_s);
    clock.advance(150);
    type(u"ab"_s);
    clock.advance(150);
    type(u"abc"_s);
    clock.advance(399);
    settle();
    EXPECT_EQ(writes.size(), 0);
    EXPECT_EQ(stored(), QString());

    clock.advance(1);
    ASSERT_TRUE(test::spinUntil([&] { return stored() == u"abc"_s; }));
    settle();
    EXPECT_EQ(writes.size(), 1);
    EXPECT_EQ(page->saveQueue().lastPersistedText(), u"abc"_s);
    EXPECT_FALSE(page->saveQueue().hasPending());
}

// Back to the stored text with nothing on its way queues nothing; a text
// stored from elsewhere replaces the editor's, caret at its end, and is not
// written back.
TEST_F(MpvConfigScene, TheStoredTextDecidesWhatIsQueued)
{
    runTask(settings->write(SettingsCatalogue::mpvConfigText, u"hwdec=auto"_s));
    open();
    EXPECT_EQ(page->editor()->text(), u"hwdec=auto"_s);
    type(u"hwdec=auto"_s);
    EXPECT_FALSE(page->saveQueue().queued());
    EXPECT_FALSE(page->debouncer().isPending());

    QSignalSpy writes(&settings->listenableOf(SettingsCatalogue::mpvConfigText), &ObservableValueBase::changed);
    runTask(settings->write(SettingsCatalogue::mpvConfigText, u"vo=gpu\nhwdec=no"_s));
    EXPECT_EQ(page->editor()->text(), u"vo=gpu\nhwdec=no"_s);
    EXPECT_EQ(page->editor()->value().selection, (TextRange{15, 15}));
    EXPECT_FALSE(page->saveQueue().queued());
    clock.advance(1000);
    settle();
    EXPECT_EQ(writes.size(), 1) << "only the outside write";
}

// The first Back leaves the editor for "Save as Preset...", the second stores
// what was typed (before the delay is up) and leaves.
TEST_F(MpvConfigScene, BackLeavesTheEditorThenStoresAndLeaves)
{
    open();
    manager->inputMode().setMode(InputMode::keyboard);
    ASSERT_TRUE(FocusNode::of(item("MpvConfig:editor"))->requestFocus());
    frame();
    type(u"gpu-api=vulkan"_s);
    press(Qt::Key_Escape);
    frame();
    EXPECT_EQ(focusedName(), u"MpvConfig:saveAsPreset"_s);
    EXPECT_TRUE(pageShown());

    press(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return navigator->depth() == 1; }));
    EXPECT_EQ(stored(), u"gpu-api=vulkan"_s);
}

// A store that fails keeps the page on Back with the failure message and the
// text queued; once the store works again, Back stores it and leaves.
TEST_F(MpvConfigScene, AFailingStoreKeepsThePageOnBack)
{
    MemoryLogOutput::clearLogs();
    open();
    failWrites();
    type(u"abc"_s);
    page->requestBack();
    ASSERT_TRUE(test::spinUntil([&] { return !page->isClosing(); }));
    frame(2);
    EXPECT_TRUE(pageShown());
    EXPECT_EQ(snackBars(), QStringList{u"Could not save changes. Try again."_s});
    EXPECT_TRUE(test::logged(LogLevel::error, u"MPV configuration save failed"_s));
    ASSERT_TRUE(page->saveQueue().queued());
    EXPECT_EQ(page->saveQueue().queued()->text, u"abc"_s);

    // The route itself refuses a pop meanwhile.
    EXPECT_FALSE(navigator->maybePop());
    EXPECT_TRUE(pageShown());

    settings->store().setFileWriter({});
    page->requestBack();
    ASSERT_TRUE(test::spinUntil([&] { return navigator->depth() == 1; }));
    EXPECT_EQ(stored(), u"abc"_s);
}

// The page going while a text waits for its delay still stores it.
TEST_F(MpvConfigScene, APageThatGoesStillStoresTheLastText)
{
    open();
    type(u"cache=yes"_s);
    navigator->pop();
    frame();
    flushDeletes();
    ASSERT_TRUE(test::spinUntil([&] { return stored() == u"cache=yes"_s; }));
}

// A preset loads into the editor and is stored; saving one under a name it
// has replaces it at the end; both say so.
TEST_F(MpvConfigScene, PresetsLoadIntoTheEditorAndAreStored)
{
    runTask(settings->saveMpvPreset(u"anime"_s, u"deband=yes"_s));
    runTask(settings->saveMpvPreset(u"film"_s, u"hwdec=auto"_s));
    open();
    ASSERT_EQ(page->presets()->count(), 2);
    EXPECT_TRUE(item("MpvConfig:preset:1"));
    EXPECT_FALSE(item("MpvConfig:noPresets")->isVisible());

    runTask(page->runLoadPreset(1));
    EXPECT_EQ(page->editor()->text(), u"hwdec=auto"_s);
    EXPECT_EQ(stored(), u"hwdec=auto"_s);
    EXPECT_EQ(snackBars(), QStringList{u"Preset loaded"_s});

    runTask(settings->saveMpvPreset(u"anime"_s, u"deband=no"_s));
    const std::vector<MpvPreset> presets = settings->read(SettingsCatalogue::mpvPresets);
    ASSERT_EQ(presets.size(), 2u);
    EXPECT_EQ(presets[1].name, u"anime"_s);
    EXPECT_EQ(presets[1].text, u"deband=no"_s);
    EXPECT_EQ(page->presets()->data(page->presets()->index(1), MpvPresetListModel::NameRole), u"anime"_s);
}

TEST_F(MpvConfigScene, SaveAsPresetIsOffForABlankText)
{
    open();
    EXPECT_FALSE(page->canSavePreset());
    EXPECT_FALSE(item("MpvConfig:saveAsPreset")->isEnabled());
    EXPECT_TRUE(item("MpvConfig:noPresets")->isVisible());
    type(u"  \n "_s);
    EXPECT_FALSE(page->canSavePreset());
    type(u"hwdec=auto"_s);
    EXPECT_TRUE(page->canSavePreset());
    frame();
    EXPECT_TRUE(item("MpvConfig:saveAsPreset")->isEnabled());
}

// The page names, as they are typed, the lines the player will not take:
// the unsafe ones, the ones the app sets itself, the video output the
// embedded player keeps and whatever else the player's rules refuse; a text
// the player takes all of shows nothing.
TEST_F(MpvConfigScene, ThePageNamesTheLinesThePlayerWillNotTake)
{
    runTask(settings->store().setString(u"mpv_config_text"_s, u"vo=image"_s));
    open();
    EXPECT_EQ(page->refusedLines(), u"The player will not take these lines: vo=image"_s) << "as the page opens";
    struct Case
    {
        QString text;
        QString notice;
    } const cases[] = {
            {u"hwdec=auto\ndeband=yes"_s, QString()},
            {u"hwdec=auto\nscript=/tmp/x.lua\n--input-ipc-server=/tmp/s\nhdr-enabled=no"_s,
             u"The player will not take these lines: script=/tmp/x.lua, --input-ipc-server=/tmp/s, hdr-enabled=no"_s},
            {u"gpu-api=vulkan"_s, u"The player will not take these lines: gpu-api=vulkan"_s},
            // What the player's own rules refuse: files read by path, code,
            // profiles, outputs and writes the program does not send itself.
            {u"sub-file=/etc/passwd\nexternal-file=/tmp/a.mkv\naudio-file=/tmp/a.flac\nytdl-raw-options=exec=x\n"
             u"profile=gpu-hq\nvf=lavfi=[movie=/etc/x]\nao=pcm\no=/tmp/out.mkv\nglsl-shaders=/etc/x.glsl\n"
             u"cache-dir=/tmp\nhwdec=auto"_s,
             u"The player will not take these lines: sub-file=/etc/passwd, external-file=/tmp/a.mkv, "
             u"audio-file=/tmp/a.flac, ytdl-raw-options=exec=x, profile=gpu-hq, vf=lavfi=[movie=/etc/x], ao=pcm, "
             u"o=/tmp/out.mkv, glsl-shaders=/etc/x.glsl, cache-dir=/tmp"_s},
            {QString(), QString()},
    };
    for (const Case &c : cases) {
        type(c.text);
        EXPECT_EQ(page->refusedLines(), c.notice) << c.text.toStdString();
        frame();
        EXPECT_EQ(item("MpvConfig:refusedLines")->isVisible(), !c.notice.isEmpty()) << c.text.toStdString();
    }
}

// The older stored form of a preset: "entries" instead of "text".
TEST(MpvPresetOlderForm, EntriesBecomeLines)
{
    struct Case
    {
        const char *name;
        Json entries;
        QString text;
    };
    const Case cases[] = {
            {"enabled and disabled",
             Json::array({{{"key", "hwdec"}, {"value", "auto"}, {"isEnabled", true}},
                          {{"key", "vo"}, {"value", "gpu"}, {"isEnabled", false}}}),
             u"hwdec=auto\n#vo=gpu"_s},
            {"an empty key adds no line, isEnabled absent is on",
             Json::array({{{"key", ""}, {"value", "x"}}, {{"key", "cache"}, {"value", "yes"}}}), u"cache=yes"_s},
            {"a missing value is empty, a non-object is skipped", Json::array({{{"key", "mute"}}, 5}), u"mute="_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Json stored{{"name", "old"}, {"entries", c.entries}, {"createdAt", "2024-05-01T10:00:00.000"}};
        const MpvPreset preset = MpvPreset::fromJson(stored);
        EXPECT_EQ(preset.name, u"old"_s);
        EXPECT_EQ(preset.text, c.text);
    }
    EXPECT_THROW(MpvPreset::fromJson(Json{{"entries", Json::array()}, {"createdAt", "2024-05-01T10:00:00.000"}}),
                 FormatException)
            << "the name is still required";
}

} // namespace
} // namespace zorvan
