/*
 * Drives LibrariesScreenState through start-up, library changes, chip keys, hiding and refresh,
 * and checks which library and tab end up selected, shown and saved. The environment fake keeps
 * libraries and the hidden set as plain fields, while selections and tabs go through the
 * preference store of the base fixture. Post-frame callbacks wait in a queue until a test runs a
 * frame, and time stands still until a test advances the manual clock, so a half-finished tab
 * animation can be examined at leisure. The screen builds its tabs through a factory that returns
 * recording tabs, which the fixture also remembers by raw pointer. Most tests fill the library
 * list, mount and settle, attach chips if they press keys, then act and settle again.
 */
#include "app/i18n/locale_settings.h"
#include "app/screens/libraries/libraries_screen.h"
#include "app/services/settings/preference_store.h"
#include "tests/app/services/prefs_fixture.h"
#include "tests/support/coro.h"

#include <QQuickItem>
#include <QTest>
#include <gtest/gtest.h>

#include <future>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::runTask;

// Tests name a library by its global key, the server and the id joined by a colon: server "t" with
// id "2" is "t:2".
MediaLibrary serverLibrary(const QString &server, const QString &id, bool shared = false)
{
    MediaLibrary out;
    out.serverId = server;
    out.id = id;
    out.name = u"Library "_s + id;
    out.kind = MediaKind::movie;
    out.isShared = shared;
    return out;
}

// Libraries and the hidden set in memory, the store of a real context,
// frames run by hand.
class FakeLibrariesEnvironment final : public LibrariesScreenEnvironment
{
public:
    // The texts are kept by reference and must outlive this object. The store is fetched through a
    // function on each request, so after a restart the screen gets the current store and not one
    // captured at construction.
    FakeLibrariesEnvironment(const i18n::Translations &texts, std::function<std::shared_ptr<StorageService>()> storage)
        : m_texts(texts), m_storage(std::move(storage))
    {}

    const i18n::Translations &texts() const override { return m_texts; }
    QList<MediaLibrary> libraries() const override { return all; }
    bool librariesLoading() const override { return loading; }
    QSet<QString> hiddenLibraryKeys() const override { return hidden; }
    // Completes at once, so the screen sees the hidden set as loaded from the first mount.
    QCoro::Task<void> hiddenLibrariesReady() override { co_return; }
    QCoro::Task<void> hideLibrary(QString key) override
    {
        // The set changes before the signal goes out, so a listener that reads hiddenLibraryKeys()
        // from its slot already sees the new state.
        hidden.insert(key);
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<void> unhideLibrary(QString key) override
    {
        hidden.remove(key);
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<std::shared_ptr<StorageService>> storage() override { co_return m_storage(); }
    // Any server id but "offline" counts as connected, which covers the "s" and "t" used by the
    // tests.
    bool hasClientForServer(const QString &serverId) const override { return serverId != u"offline"_s; }
    bool isKeyboardMode() const override { return keyboard; }
    // Only queues the callback; nothing runs until frame() is called.
    void addPostFrameCallback(std::function<void()> callback) override { pending.push_back(std::move(callback)); }
    bool usesSideNavigation() const override { return true; }
    bool isTv() const override { return false; }
    bool isMobile() const override { return false; }
    bool groupLibrariesByServer() const override { return true; }
    void focusSidebar() override { ++sidebarFocuses; }
    void showLibraryManagementSheet(std::function<void()> onOrderChanged,
                                    std::function<void(MediaLibrary)> onToggleVisibility) override
    {
        ++sheetsShown;
        // Kept so that a test can tell that the sheet was opened with a visibility handler.
        toggle = std::move(onToggleVisibility);
        Q_UNUSED(onOrderChanged);
    }
    void frame()
    {
        // The queue is swapped out before it runs because a callback may ask for another frame.
        // That request lands in the emptied pending list and waits for the next call, instead of
        // growing the vector being iterated.
        std::vector<std::function<void()>> now;
        now.swap(pending);
        for (auto &fn : now)
            fn();
        // Queued events get their turn after the callbacks, as they may have been posted by them.
        QCoreApplication::processEvents();
    }

    QList<MediaLibrary> all;
    QSet<QString> hidden;
    bool loading = false;
    bool keyboard = true;
    int sidebarFocuses = 0;
    int sheetsShown = 0;
    // Empty until showLibraryManagementSheet() has been called.
    std::function<void(MediaLibrary)> toggle;
    std::vector<std::function<void()>> pending;

private:
    const i18n::Translations &m_texts;
    std::function<std::shared_ptr<StorageService>()> m_storage;
};

// A tab that records what the screen asks of it.
struct RecordingTab final : LibraryTabHandle
{
    explicit RecordingTab(LibraryTabType type, LibraryTabInputs inputs) : type(type), inputs(std::move(inputs)) {}
    // The object the page binds to: one per tab, so a test can tell the slots apart.
    QObject *object() const override { return &state; }
    // Replaces the inputs in place, so a test that reads tab->inputs sees the latest flags and
    // callbacks the screen handed over, not those from construction.
    void updateInputs(const LibraryTabInputs &next) override { inputs = next; }
    void refresh() override { ++refreshes; }
    void focusContentOrChrome() override { ++focuses; }
    void focusChipsBar() override { ++chipFocuses; }
    LibraryTabType type;
    LibraryTabInputs inputs;
    int refreshes = 0;
    int focuses = 0;
    int chipFocuses = 0;
    // Mutable because object() is const yet hands out a non-const pointer to it.
    mutable QObject state;
};

class LibrariesScreenTest : public test::PrefsFixture
{
protected:
    void SetUp() override { makeScreen(); }
    void TearDown() override
    {
        // The screen is destroyed before the base teardown, since its environment still reaches
        // the store of that fixture.
        screen.reset();
        test::PrefsFixture::TearDown();
    }
    // Can be called again within a test to stand for a new start: the environment, the store and
    // the recorded selections stay, while the screen and its tabs are new.
    void makeScreen()
    {
        // The old screen owns the tabs that made points to, so both are dropped together and no
        // stale pointer stays in the list.
        screen.reset();
        made.clear();
        screen = std::make_unique<LibrariesScreenState>(
                environment,
                [this](LibraryTabType type, const LibraryTabInputs &inputs) {
                    // The raw pointer is noted before ownership passes to the screen. Tabs are
                    // appended in creation order, so made.last() is the newest one.
                    auto tab = std::make_unique<RecordingTab>(type, inputs);
                    made.append(tab.get());
                    return tab;
                },
                [this] { ++orderChanges; }, [this](const QString &key) { selections.append(key); });
        // Four chips are enough for the longest tab row: recommended, browse, collections and
        // playlists. They are children of chipParent, which deletes them.
        for (int i = 0; i < 4; ++i) {
            auto *chip = new QQuickItem(&chipParent);
            chips.append(chip);
        }
    }
    // Binds one chip to each tab visible now. It has to run again when the tab row grows, as when
    // the test goes from a shared library with two tabs to one with four.
    void attachChips()
    {
        for (int i = 0; i < screen->visibleTabs().size(); ++i)
            screen->attachTabChip(i, chips[i]);
    }
    void mountAndSettle()
    {
        screen->mount();
        environment.frame();
        settle();
    }
    // Ten rounds of frame and event loop let work that hops between the two come to rest. The
    // manual clock does not move here, so settling does not finish a tab animation.
    void settle()
    {
        for (int i = 0; i < 10; ++i) {
            environment.frame();
            QTest::qWait(1);
        }
    }
    // The cast holds because the factory in makeScreen() builds nothing but RecordingTab. The
    // result is null for a tab the screen has not made yet.
    RecordingTab *tab(LibraryTabType type) { return static_cast<RecordingTab *>(screen->tabHandle(type)); }
    QStringList tabs() const { return screen->tabNames(); }
    QString savedTab(const QString &key) { return storage()->getLibraryTab(key).value_or(QString()); }

    // Members are destroyed in reverse order, so the clock, the texts, the environment and the
    // chips declared ahead of the screen all outlive it.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    i18n::LocaleSettings locale;
    FakeLibrariesEnvironment environment{locale.currentTranslations(), [this] { return storage(); }};
    QQuickItem chipParent;
    QList<QQuickItem *> chips;
    std::unique_ptr<LibrariesScreenState> screen;
    QList<RecordingTab *> made;
    QStringList selections;
    int orderChanges = 0;
};

TEST_F(LibrariesScreenTest, StartUpSkipsHiddenAndSavedKeys)
{
    environment.all = {serverLibrary(u"s"_s, u"A"_s), serverLibrary(u"s"_s, u"B"_s), serverLibrary(u"s"_s, u"X"_s)};
    environment.hidden = {u"s:A"_s, u"s:X"_s};
    // The saved key points at a hidden library and the first library is hidden too, so neither the
    // saved choice nor the first entry may win; "s:B" is the one left.
    runTask(storage()->saveSelectedLibraryKey(u"s:X"_s));
    mountAndSettle();
    EXPECT_EQ(screen->selectedKey(), u"s:B"_s);
    EXPECT_EQ(selections, QStringList{u"s:B"_s});
    // The fallback choice is also written back, replacing the saved "s:X".
    EXPECT_EQ(storage()->getSelectedLibraryKey(), u"s:B"_s);
    EXPECT_EQ(screen->pageMode(), LibrariesScreenState::PageMode::tabs);

    // Every library hidden: nothing is chosen, the page says so and offers the sheet.
    environment.hidden.insert(u"s:B"_s);
    // The hidden set was changed directly, without the changed() signal, so a new screen is made
    // to choose from it at start-up.
    makeScreen();
    mountAndSettle();
    EXPECT_FALSE(screen->selectedKey());
    EXPECT_EQ(screen->pageMode(), LibrariesScreenState::PageMode::empty);
    EXPECT_EQ(screen->emptyMessage(), u"All libraries are hidden"_s);
    EXPECT_TRUE(screen->emptyOffersManage());
    EXPECT_EQ(screen->titleText(), u"Libraries"_s);
    EXPECT_EQ(screen->titleMode(), LibrariesScreenState::TitleMode::text);

    // No signal and no settling follow the clear, so the message and the manage action must be
    // worked out from the environment at the time of the call.
    environment.all.clear();
    EXPECT_EQ(screen->emptyMessage(), u"No libraries found"_s);
    EXPECT_FALSE(screen->showsManageAction());
}

TEST_F(LibrariesScreenTest, SharedLibrariesShowBrowseAndPlaylistsAndKeepTheShownTab)
{
    environment.all = {serverLibrary(u"s"_s, u"1"_s), serverLibrary(u"t"_s, u"2"_s, true),
                       serverLibrary(u"s"_s, u"3"_s)};
    // A shared library has no Recommended tab, so this saved name cannot be restored and the tab
    // shown before the switch decides.
    runTask(storage()->saveLibraryTab(u"t:2"_s, u"recommended"_s));
    mountAndSettle();
    attachChips();
    EXPECT_EQ(tabs(), (QStringList{u"recommended"_s, u"browse"_s, u"collections"_s, u"playlists"_s}));

    // Playlists shown (the last chip), then a shared library: Playlists stays.
    screen->chipAction(2, TabChipKey::right);
    // Playlists is index 3 of four tabs here and index 1 of two in the shared library, so the
    // screen has to carry the tab over by type and not by index.
    EXPECT_EQ(screen->currentTab(), 3);
    runTask(screen->loadLibraryContent(u"t:2"_s));
    settle();
    EXPECT_EQ(tabs(), (QStringList{u"browse"_s, u"playlists"_s}));
    EXPECT_EQ(screen->tabLabels(), (QStringList{u"Browse"_s, u"Playlists"_s}));
    EXPECT_EQ(screen->currentTab(), 1);
    EXPECT_EQ(made.last()->type, LibraryTabType::playlists);
    EXPECT_EQ(made.last()->inputs.library.globalKey(), u"t:2"_s);

    // Recommended shown, then the shared library: Browse.
    runTask(screen->loadLibraryContent(u"s:3"_s));
    settle();
    attachChips();
    // The first Left moves from chip 1 to chip 0; the second has no chip further left and goes to
    // the sidebar, leaving the tab at 0.
    screen->chipAction(1, TabChipKey::left);
    screen->chipAction(0, TabChipKey::left);
    EXPECT_EQ(screen->currentTab(), 0);
    EXPECT_EQ(environment.sidebarFocuses, 1);
    runTask(screen->loadLibraryContent(u"t:2"_s));
    settle();
    EXPECT_EQ(screen->currentTab(), 0);
    EXPECT_EQ(tabs().at(screen->currentTab()), u"browse"_s);

    // An unknown key changes nothing.
    runTask(screen->loadLibraryContent(u"gone:9"_s));
    EXPECT_EQ(screen->selectedKey(), u"t:2"_s);
}

TEST_F(LibrariesScreenTest, SavedTabIsRestoredWithTheAnimationAndSurvivesARestart)
{
    environment.all = {serverLibrary(u"s"_s, u"1"_s), serverLibrary(u"s"_s, u"2"_s)};
    mountAndSettle();
    attachChips();
    EXPECT_EQ(screen->selectedKey(), u"s:1"_s);
    // The user walks to Playlists: each step is saved.
    for (int i = 0; i < 3; ++i)
        screen->chipAction(i, TabChipKey::right);
    settle();
    EXPECT_EQ(savedTab(u"s:1"_s), u"playlists"_s);

    // A restart restores it with the tab animation; nothing is saved while it runs.
    runTask(storage()->saveLibraryTab(u"s:1"_s, u"playlists"_s));
    // The screen is dropped before the restart so that it does not live on across the change of
    // store.
    screen.reset();
    restart();
    makeScreen();
    // Another library's saved tab must not affect the one being restored.
    runTask(storage()->saveLibraryTab(u"s:2"_s, u"collections"_s));
    mountAndSettle();
    EXPECT_EQ(screen->selectedKey(), u"s:1"_s);
    EXPECT_EQ(screen->currentTab(), 3);
    EXPECT_TRUE(screen->isTabAnimating());
    runTask(storage()->saveLibraryTab(u"s:1"_s, u"browse"_s)); // a marker the animation must not overwrite
    settle();
    EXPECT_EQ(savedTab(u"s:1"_s), u"browse"_s);
    // Moving the clock by the full animation length lets it end; the settling after it saves the
    // restored tab over the marker.
    clock.advance(LibrariesScreenState::tabAnimationMs);
    settle();
    EXPECT_FALSE(screen->isTabAnimating());
    EXPECT_EQ(savedTab(u"s:1"_s), u"playlists"_s);
    EXPECT_EQ(made.last()->type, LibraryTabType::playlists);
}

// Another library chosen moves to its saved tab (and makes that tab) while
// the choice is still being written: a disk that takes its time to keep the
// file does not hold the library on its first tab.
TEST_F(LibrariesScreenTest, AChosenLibraryMovesToItsSavedTabWhileTheChoiceIsStillBeingWritten)
{
    environment.all = {serverLibrary(u"s"_s, u"1"_s), serverLibrary(u"s"_s, u"2"_s)};
    mountAndSettle();
    ASSERT_EQ(screen->selectedKey(), u"s:1"_s);
    runTask(storage()->saveLibraryTab(u"s:2"_s, u"collections"_s));
    const std::shared_ptr<PreferenceStore> store = prefs().openedStore();
    ASSERT_TRUE(store);
    // The writer blocks until this promise is fulfilled further down on the test thread, so the
    // store has to write from another thread. A shared future lets the copyable writer function
    // hold it and wait on it more than once.
    std::promise<void> diskDone;
    const std::shared_future<void> disk = diskDone.get_future().share();
    store->setFileWriter([disk](const QString &target, const QByteArray &bytes) {
        disk.wait();
        writeFileDurably(target, bytes);
    });

    screen->selectLibraryFromMenu(u"s:2"_s);
    // The write is still blocked here, so what is checked next cannot depend on the choice having
    // reached the disk.
    settle();
    EXPECT_EQ(screen->selectedKey(), u"s:2"_s);
    EXPECT_EQ(screen->currentTab(), 2);
    EXPECT_TRUE(screen->isTabAnimating());
    EXPECT_EQ(made.last()->type, LibraryTabType::collections);

    // The order matters: the writer is released, the flush waits for the pending write, and only
    // then does the restart read the choice back. Flushing first would wait for a write that
    // cannot finish.
    diskDone.set_value();
    runTask(store->flush());
    store->setFileWriter({});
    screen.reset();
    restart();
    EXPECT_EQ(storage()->getSelectedLibraryKey().value_or(QString()), u"s:2"_s);
}

TEST_F(LibrariesScreenTest, HidingTheSelectedLibrarySelectsTheNextVisibleOne)
{
    environment.all = {serverLibrary(u"s"_s, u"1"_s), serverLibrary(u"s"_s, u"2"_s), serverLibrary(u"s"_s, u"3"_s)};
    mountAndSettle();
    screen->showLibraryManagementSheet();
    ASSERT_TRUE(environment.toggle);
    // The toggle is called on the screen itself, so that its task can be run to completion before
    // the checks.
    runTask(screen->toggleLibraryVisibility(environment.all[0]));
    settle();
    EXPECT_TRUE(environment.hidden.contains(u"s:1"_s));
    EXPECT_EQ(screen->selectedKey(), u"s:2"_s);

    // Hiding another library keeps the selection; the last visible one stays selected.
    runTask(screen->toggleLibraryVisibility(environment.all[2]));
    EXPECT_EQ(screen->selectedKey(), u"s:2"_s);
    // This hides the last visible library, which is also the selected one. With no visible library
    // to move to, the screen keeps it and its tabs, unlike a start with everything hidden, which
    // shows the empty page.
    runTask(screen->toggleLibraryVisibility(environment.all[1]));
    EXPECT_EQ(screen->selectedKey(), u"s:2"_s);
    EXPECT_EQ(screen->pageMode(), LibrariesScreenState::PageMode::tabs);
    // Shown again through the same toggle.
    runTask(screen->toggleLibraryVisibility(environment.all[0]));
    EXPECT_FALSE(environment.hidden.contains(u"s:1"_s));
    EXPECT_EQ(screen->selectedKey(), u"s:2"_s);
}

TEST_F(LibrariesScreenTest, RefreshReachesTabsThatExistAndFocusMovesBetweenChipsAndContent)
{
    environment.all = {serverLibrary(u"s"_s, u"1"_s)};
    mountAndSettle();
    attachChips();
    screen->chipAction(0, TabChipKey::right); // Browse made
    screen->chipAction(1, TabChipKey::right); // Collections made
    settle();
    // The pointers are asserted first because the checks below dereference them.
    ASSERT_TRUE(tab(LibraryTabType::recommended) && tab(LibraryTabType::browse) && tab(LibraryTabType::collections));
    EXPECT_FALSE(tab(LibraryTabType::playlists));
    // Playlists has not been visited and so does not exist; the refresh reaches the three existing
    // tabs once each and does not have to create the fourth.
    screen->refreshSelectedLibraryTabs();
    EXPECT_EQ(tab(LibraryTabType::recommended)->refreshes, 1);
    EXPECT_EQ(tab(LibraryTabType::browse)->refreshes, 1);
    EXPECT_EQ(tab(LibraryTabType::collections)->refreshes, 1);

    // Down from the chips: the browse tab gets its chips bar, others their content.
    EXPECT_TRUE(screen->isTabBarFocused);
    // While the tab bar holds focus, the tab is told not to take it when its content appears.
    EXPECT_TRUE(tab(LibraryTabType::collections)->inputs.suppressAutoFocus);
    screen->chipAction(2, TabChipKey::down);
    settle();
    EXPECT_FALSE(screen->isTabBarFocused);
    EXPECT_FALSE(tab(LibraryTabType::collections)->inputs.suppressAutoFocus);
    EXPECT_EQ(tab(LibraryTabType::collections)->focuses, 1);
    screen->chipAction(2, TabChipKey::left);
    screen->chipAction(1, TabChipKey::down);
    settle();
    EXPECT_EQ(tab(LibraryTabType::browse)->chipFocuses, 1);

    // A tab's Back returns to the tab bar; its data arriving while the bar holds focus moves nothing.
    tab(LibraryTabType::browse)->inputs.onBack();
    EXPECT_TRUE(screen->isTabBarFocused);
    const int before = tab(LibraryTabType::browse)->focuses;
    tab(LibraryTabType::browse)->inputs.onDataLoaded();
    settle();
    EXPECT_EQ(tab(LibraryTabType::browse)->focuses, before);
    // The load is still recorded for Browse, index 1, although focus stayed on the bar.
    EXPECT_TRUE(screen->loadedTabIndices().contains(1));
}

TEST_F(LibrariesScreenTest, AnotherLibraryChosenIsAnnouncedWithItsTabAlreadyMade)
{
    environment.all = {serverLibrary(u"s"_s, u"1"_s), serverLibrary(u"s"_s, u"2"_s)};
    mountAndSettle();
    ASSERT_EQ(screen->selectedKey(), u"s:1"_s);
    // The page reads the tab states when the screen announces a change: what
    // it read last is what it shows.
    QVariantList lastRead;
    // The slot runs during the emission, so lastRead holds what was there at the last
    // announcement. A tab made afterwards without a new signal would leave its slot null in this
    // copy, while a fresh call to tabStates() would hide that.
    QObject::connect(screen.get(), &LibrariesScreenState::tabsChanged, [&] { lastRead = screen->tabStates(); });
    screen->selectLibraryFromMenu(u"s:2"_s);
    settle();
    ASSERT_EQ(screen->selectedKey(), u"s:2"_s);
    const int current = screen->currentTab();
    ASSERT_GE(current, 0);
    ASSERT_LT(current, lastRead.size());
    QObject *shown = lastRead.at(current).value<QObject *>();
    ASSERT_NE(shown, nullptr) << "the page last read an empty slot for the chosen library's tab";
    // The object must be the one of the tab type shown now, not one left from another slot.
    EXPECT_EQ(shown, screen->tabHandle(screen->visibleTabs().at(current))->object());
}

} // namespace
} // namespace zorvan
