#include "app/screens/settings/settings_screen.h"

#include "app/composition/context/app_context.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/downloads/services/engine/download_manager_service.h"
#include "app/focus/focusable_wrapper.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/profiles/profile_registry.h"
#include "app/screens/settings/widgets/setting_rows.h"
#include "app/services/platform/file_picker_service.h"
#include "app/services/servers/libraries_provider.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/memory_log.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QQmlContext>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// The system's file dialogs as the test answers them; each call is noted.
class ScriptedFilePicker final : public FilePickerBackend
{
public:
    QCoro::Task<std::optional<std::vector<PickedFile>>> pickFiles(FilePickerType, QStringList, bool) override
    {
        calls.append(u"pick"_s);
        co_return std::optional<std::vector<PickedFile>>(files);
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString, QString) override
    {
        calls.append(u"save"_s);
        saved = std::move(bytes);
        co_return std::optional<QString>(savePath);
    }
    QCoro::Task<std::optional<QString>> getDirectoryPath(QString title) override
    {
        calls.append(u"directory:"_s + title);
        co_return std::optional<QString>(directory);
    }

    std::optional<std::vector<PickedFile>> files;
    std::optional<QString> savePath;
    std::optional<QString> directory;
    QByteArray saved;
    QStringList calls;
};

// The settings tab drawn in an offscreen window beside a side-bar button,
// over a fresh context whose download engine runs, with the file dialogs
// scripted. A test sets up the profiles, then loads the screen.
class SettingsRootScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        MemoryLogOutput::clearLogs();
        runTask(context->openDatabase(false));
        settings = runTask(context->preferences().settings());
        storage = runTask(context->preferences().storage());
        context->downloadStorage().initialize(*settings);
        context->startDownloadEngine();
        context->filePicker().setBackend(picker);
        QmlSingletons::provide(engine, translations);
    }
    void TearDown() override
    {
        while (navigator && navigator->depth() > 1)
            navigator->pop();
        frame();
        navigator.reset();
        screen.reset();
        libraries.dispose();
        if (DownloadManagerService *downloads = context->downloadEngine())
            downloads->dispose();
        test::drainEvents();
        if (auto store = context->preferences().openedStore())
            runTask(store->flush());
        runTask(context->database().close());
        LogRedactionManager::clearTrackedValues();
    }

    void addProfile(const QString &id, const QString &name)
    {
        LocalProfile profile{.id = id, .displayName = name, .createdAt = QDateTime::fromSecsSinceEpoch(1'000)};
        runTask(context->profileRegistry().upsert(Profile(profile)));
    }
    void activate(const QString &id)
    {
        runTask(storage->setActiveProfileId(id));
        runTask(context->activeProfileProvider().reloadFromStorage());
    }

    void load()
    {
        auto services = std::make_shared<TrackerScreensEnvironment>();
        services->libraries = &libraries;
        services->settings = [this] { return settings; };
        services->texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
        auto pages = std::make_shared<SettingsScreensEnvironment>();
        pages->services = std::move(services);
        pages->app = context.get();
        pages->liveTvEnabled = [] { return true; };
        pages->focusSidebar = [this](QQuickItem *) {
            ++sidebarFocuses;
            requestFocusOnItem(item("sidebar"));
        };
        screen = std::make_unique<SettingsScreenState>(std::move(pages));
        engine.rootContext()->setContextProperty(u"settingsRoot"_s, screen.get());
        loadHome(R"(
import QtQuick
import Zorvan

Item {
    FocusableWrapper { objectName: "sidebar"; width: 60; height: 40 }
    SettingsScreen { x: 80; width: 720; height: 600; screen: settingsRoot }
}
)");
        // The flows' snack bars go to a messenger around the navigator.
        messenger = new SnackBarMessengerState(window.contentItem());
        messenger->setSize(QSizeF(800, 600));
        navigator->setParentItem(messenger);
        frame(2);
    }

    SettingsRootFlows &flows() { return *screen->flows(); }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    QString subtitleOf(const char *row) const
    {
        QQuickItem *found = item(row);
        return found ? found->property("subtitle").toString() : u"<missing>"_s;
    }
    QString titleOf(const char *row) const
    {
        QQuickItem *found = item(row);
        return found ? found->property("title").toString() : u"<missing>"_s;
    }
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible() && found->height() > 0;
    }
    void focusAndSelect(const char *name)
    {
        auto *target = qobject_cast<FocusableWrapperState *>(item(name));
        ASSERT_TRUE(target && target->requestFocus()) << name;
        press(Qt::Key_Return);
        frame(2);
    }
    // Every snack bar shown or waiting, oldest first; the messenger is empty after.
    QStringList snackBars()
    {
        QStringList shownTexts;
        while (messenger->isShowing()) {
            shownTexts.append(messenger->text());
            messenger->removeCurrentSnackBar();
        }
        return shownTexts;
    }
    // Runs a flow that shows a dialog: once the dialog is up, `answer` acts on it.
    template <typename Answer>
    void runWithDialog(QCoro::Task<void> flow, Answer answer)
    {
        bool done = false;
        QCoro::Task<void> task = test::markDone(std::move(flow), &done);
        frame(2);
        ASSERT_EQ(navigator->depth(), 2) << "the dialog is up";
        answer();
        ASSERT_TRUE(test::spinUntil([&] {
            frame();
            return done;
        }));
    }
    void confirm() { focusAndSelect("confirmButton"); }

    test::TempDataRoot root;
    std::unique_ptr<AppContext> context = std::make_unique<AppContext>(root.paths());
    std::shared_ptr<SettingsService> settings;
    std::shared_ptr<StorageService> storage;
    std::shared_ptr<ScriptedFilePicker> picker = std::make_shared<ScriptedFilePicker>();
    LibrariesProvider libraries{[] { return false; }, context->serverProvider(),
                                *runTask(context->preferences().storage())};
    i18n::TranslationProvider translations{locale};
    SnackBarMessengerState *messenger = nullptr;
    std::unique_ptr<SettingsScreenState> screen;
    int sidebarFocuses = 0;
};

// The rows follow what they name without the screen being made again: the
// libraries, the profiles, the theme and density, and the shortcuts service.
TEST_F(SettingsRootScene, TheRowsFollowTheProvidersAndTheSettings)
{
    addProfile(u"local-den"_s, u"Den"_s);
    activate(u"local-den"_s);
    load();

    EXPECT_FALSE(screen->hasLibraries());
    EXPECT_FALSE(shown("SettingsRowSlot:manage_libraries"));
    libraries.updateLibraryOrder({MediaLibrary{.id = u"1"_s, .name = u"Films"_s, .serverId = u"srv"_s}});
    frame();
    EXPECT_TRUE(shown("SettingsRowSlot:manage_libraries")) << "shown as soon as the provider has libraries";
    EXPECT_EQ(subtitleOf("settings:manage_libraries"), u"Reorder and hide libraries"_s);

    EXPECT_EQ(subtitleOf("settings:services"), u"Connect Trakt, MyAnimeList, Seerr, and more"_s);
    EXPECT_TRUE(shown("SettingsRowSlot:live_tv"));
    EXPECT_EQ(subtitleOf("settings:live_tv"), u"IPTV playlists: Xtream Codes or M3U"_s);

    // One profile gives the single-profile text; a second one the count and the active name.
    EXPECT_EQ(subtitleOf("settings:profiles"), u"Add profiles to mix managed users and local identities"_s);
    EXPECT_EQ(subtitleOf("settings:add_connection"),
              u"Add to Den: Plex, Jellyfin, Emby, or another profile connection"_s);
    addProfile(u"local-kim"_s, u"Kim"_s);
    runTask(context->activeProfileProvider().reloadFromStorage());
    frame();
    EXPECT_EQ(subtitleOf("settings:profiles"), u"2 profiles · active: Den"_s);

    EXPECT_EQ(subtitleOf("settings:appearance"), u"OLED · Library Density 5"_s);
    runTask(settings->write(SettingsCatalogue::themeMode, ThemeMode::light));
    runTask(settings->write(SettingsCatalogue::libraryDensity, qint64(2)));
    frame();
    EXPECT_EQ(subtitleOf("settings:appearance"), u"Light · Library Density 2"_s);

    EXPECT_EQ(titleOf("settings:download_location"), u"Default (App Storage)"_s);
    EXPECT_EQ(subtitleOf("settings:download_location"), context->downloadStorage().getCurrentDownloadPathDisplay());
    // This build has no crash reporter: the row says so and starts off; the
    // Wi-Fi row speaks of a desktop's links.
    EXPECT_FALSE(settings->read(SettingsCatalogue::crashReporting)) << "off by default";
    EXPECT_FALSE(item("settings:crash_reporting")->property("checked").toBool());
    EXPECT_EQ(subtitleOf("settings:crash_reporting"), u"This build has no crash reporter: no crash reports are sent"_s);
    EXPECT_EQ(titleOf("settings:download_on_wifi_only"), u"Download on Wi-Fi or Ethernet only"_s);
    EXPECT_EQ(subtitleOf("settings:download_on_wifi_only"),
              u"Hold downloads while the only connection is a mobile broadband modem"_s);

    // The shortcuts group comes once the service has loaded.
    ASSERT_TRUE(test::spinUntil([&] { return screen->keyboardShortcutsShown(); }));
    frame();
    EXPECT_TRUE(item("SettingsScreen:keyboardShortcuts")->isVisible());
    EXPECT_EQ(subtitleOf("settings:video_player_controls"), u"Customize keyboard shortcuts"_s);
}

// Without a profile the Profiles row reads the single-profile text and Add
// connection the unscoped one.
TEST_F(SettingsRootScene, WithoutAProfileTheConnectionsRowsSaySo)
{
    load();
    EXPECT_EQ(subtitleOf("settings:profiles"), u"Add profiles to mix managed users and local identities"_s);
    EXPECT_EQ(subtitleOf("settings:add_connection"), u"Sign in with Plex or connect a Jellyfin or Emby server"_s);
}

// Back on the tab in keyboard mode the row used last has the focus, the
// Appearance row on the first visit; in pointer mode the focus stays where
// it is. An Arrow Left no row used goes to the side bar, its repeats on.
TEST_F(SettingsRootScene, TheTabGivesTheFocusBackToTheRowUsedLastAndLeftGoesToTheSideBar)
{
    load();
    manager->inputMode().setMode(InputMode::keyboard);
    ASSERT_TRUE(requestFocusOnItem(item("sidebar")));
    screen->focusActiveTabIfReady();
    frame();
    EXPECT_EQ(focusedName(), u"settings:appearance"_s);

    press(Qt::Key_Down);
    frame();
    EXPECT_EQ(focusedName(), u"settings:playback"_s);
    press(Qt::Key_Left);
    frame();
    EXPECT_EQ(sidebarFocuses, 1);
    EXPECT_EQ(focusedName(), u"sidebar"_s);
    screen->focusActiveTabIfReady();
    frame();
    EXPECT_EQ(focusedName(), u"settings:playback"_s);
    // The main screen focusing its content as a whole lands on the first row
    // and goes on to the one used last.
    ASSERT_TRUE(requestFocusOnItem(item("sidebar")));
    ASSERT_TRUE(FocusNode::of(item("SettingsScreen"))->requestFocus());
    frame(2);
    EXPECT_EQ(focusedName(), u"settings:playback"_s);

    // The repeats of a held Arrow Left pass on; other keys too.
    const AppKeyEvent repeat{.kind = KeyEventKind::repeat, .logicalKey = Qt::Key_Left};
    EXPECT_EQ(screen->handleUnusedKey(repeat), KeyResult::ignored);
    const AppKeyEvent release{.kind = KeyEventKind::up, .logicalKey = Qt::Key_Left};
    EXPECT_EQ(screen->handleUnusedKey(release), KeyResult::ignored);
    const AppKeyEvent right{.kind = KeyEventKind::down, .logicalKey = Qt::Key_Right};
    EXPECT_EQ(screen->handleUnusedKey(right), KeyResult::ignored);
    EXPECT_EQ(sidebarFocuses, 1);

    manager->inputMode().setMode(InputMode::pointer);
    ASSERT_TRUE(requestFocusOnItem(item("sidebar")));
    screen->focusActiveTabIfReady();
    frame();
    EXPECT_EQ(focusedName(), u"sidebar"_s) << "pointer mode leaves the focus alone";
}

// Export: a cancelled save shows nothing, a saved one says so.
TEST_F(SettingsRootScene, AnExportSaysSoOnlyWhenAFileWasSaved)
{
    load();
    runTask(flows().exportSettings());
    EXPECT_EQ(picker->calls, QStringList({u"save"_s}));
    EXPECT_TRUE(snackBars().isEmpty());

    picker->savePath = root.path() + u"/export.json"_s;
    runTask(flows().exportSettings());
    EXPECT_EQ(snackBars(), QStringList({u"Settings exported"_s}));
    EXPECT_TRUE(picker->saved.contains("formatVersion"));
}

// Import: a cancelled picker shows nothing; a file that is not an export
// is refused and changes no key; without a profile nothing is picked.
TEST_F(SettingsRootScene, AnImportRefusesWhatIsNotAnExportAndChangesNothing)
{
    load();
    runWithDialog(flows().importSettings(), [&] { confirm(); });
    EXPECT_EQ(snackBars(), QStringList({u"Sign in before importing settings"_s}));
    EXPECT_TRUE(picker->calls.isEmpty());

    addProfile(u"local-den"_s, u"Den"_s);
    activate(u"local-den"_s);
    runWithDialog(flows().importSettings(), [&] { focusAndSelect("cancelButton"); });
    EXPECT_TRUE(picker->calls.isEmpty()) << "a declined confirmation picks nothing";

    runWithDialog(flows().importSettings(), [&] { confirm(); });
    EXPECT_EQ(picker->calls, QStringList({u"pick"_s}));
    EXPECT_TRUE(snackBars().isEmpty()) << "a cancelled picker shows nothing";

    picker->files = std::vector<PickedFile>{
            {.path = std::nullopt,
             .bytes = QByteArray(R"({"prefs": {"download_on_wifi_only": {"type": "bool", "value": true}}})")}};
    runWithDialog(flows().importSettings(), [&] { confirm(); });
    EXPECT_EQ(snackBars(), QStringList({u"This file isn't a valid Zorvan settings export"_s}));
    EXPECT_FALSE(settings->read(SettingsCatalogue::downloadOnWifiOnly));

    picker->files = std::vector<PickedFile>{
            {.path = std::nullopt,
             .bytes = QByteArray(
                     R"({"formatVersion": 1, "prefs": {"download_on_wifi_only": {"type": "bool", "value": true}}})")}};
    runWithDialog(flows().importSettings(), [&] { confirm(); });
    EXPECT_EQ(snackBars(), QStringList({u"Settings imported"_s}));
    EXPECT_TRUE(settings->read(SettingsCatalogue::downloadOnWifiOnly));
    EXPECT_TRUE(item("settings:download_on_wifi_only")->property("checked").toBool()) << "the row follows";
}

// The location dialog: a read-only folder keeps it open with the message, a
// writable one closes it and the row shows the folder; Reset to Default is
// offered only while a folder is set, and a reset of all settings returns
// the location to the default.
TEST_F(SettingsRootScene, TheDownloadFolderIsCheckedInstalledAndReset)
{
    load();
    const QString defaultPath = context->downloadStorage().getCurrentDownloadPathDisplay();
    runWithDialog(flows().showDownloadLocationDialog(), [&] {
        EXPECT_FALSE(item("resetToDefaultButton")->isVisible());
        EXPECT_EQ(item("downloadLocationCurrentPath")->property("text").toString(), u"Current: "_s + defaultPath);
        // Not even the super-user can make a folder here.
        picker->directory = u"/proc/zorvan-settings-test/downloads"_s;
        focusAndSelect("selectFolderButton");
        ASSERT_TRUE(test::spinUntil([&] { return messenger->isShowing(); }));
        EXPECT_EQ(navigator->depth(), 2) << "the dialog stays";
        EXPECT_EQ(snackBars(), QStringList({u"Selected folder is not writable"_s}));
        EXPECT_EQ(picker->calls, QStringList({u"directory:Select Folder"_s}));

        picker->directory = root.path() + u"/chosen"_s;
        focusAndSelect("selectFolderButton");
    });
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(snackBars(), QStringList({u"Download location changed"_s}));
    EXPECT_EQ(titleOf("settings:download_location"), u"Custom Location"_s);
    EXPECT_EQ(subtitleOf("settings:download_location"), *picker->directory);

    runWithDialog(flows().showDownloadLocationDialog(), [&] {
        EXPECT_TRUE(item("resetToDefaultButton")->isVisible());
        focusAndSelect("resetToDefaultButton");
    });
    EXPECT_EQ(snackBars(), QStringList({u"Download location reset to default"_s}));
    EXPECT_EQ(titleOf("settings:download_location"), u"Default (App Storage)"_s);

    // A reset of all settings returns a custom folder to the default.
    runTask(context->downloadProvider().setDownloadLocation(*picker->directory));
    runTask(settings->write(SettingsCatalogue::downloadOnWifiOnly, true));
    runWithDialog(flows().resetSettings(), [&] { confirm(); });
    EXPECT_EQ(snackBars(), QStringList({u"Settings reset successfully"_s}));
    EXPECT_FALSE(context->downloadStorage().customFileRootPath().has_value());
    EXPECT_EQ(titleOf("settings:download_location"), u"Default (App Storage)"_s);
    EXPECT_FALSE(settings->read(SettingsCatalogue::downloadOnWifiOnly));
}

} // namespace
} // namespace zorvan
