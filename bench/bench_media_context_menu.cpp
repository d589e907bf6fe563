// The item menu from its opening to the shown popup (the facts gathered,
// the entries built, the delete permission answered at once) against the app
// menu shown directly with the same entries. Each iteration opens, renders
// the first frame of the popup and dismisses it.

#include "quick_bench_scene.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/navigation/navigator.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/servers/server_connections.h"
#include "app/widgets/menus/app_menu.h"
#include "app/widgets/menus/media_context_menu.h"
#include "tests/support/fake_media_server_client.h"

#include <QCoreApplication>

using namespace zorvan;

namespace {

// Knows a single server, "j1", the same id that benchMovie carries as its serverId, so looking up
// the item's server finds the fake client. Another id, and each Plex lookup, gives null.
class BenchServers : public ServerClientLookup
{
public:
    std::shared_ptr<MediaServerClient> jellyfin =
            std::make_shared<test::FakeMediaServerClient>(QStringLiteral("j1"), MediaBackend::jellyfin);
    std::shared_ptr<MediaServerClient> client(const QString &id) const override
    {
        return id == u"j1" ? jellyfin : nullptr;
    }
    std::shared_ptr<ManagedPlexClient> plexClient(const QString &) const override { return nullptr; }
    QStringList visibleOnlineServerIds() const override { return {QStringLiteral("j1")}; }
};

// Both benchmarks build their request here, so the two sides show the same rows at the same
// anchor, the middle of the 1280×720 navigator. The action's id becomes the item's value, which
// showMenu turns back into a string when an entry is chosen.
AppMenuRequest menuRequest(const QList<MediaMenuAction> &entries, bool focusFirst)
{
    AppMenuRequest request{.position = QPointF(640, 360), .focusFirstItem = focusFirst};
    for (const MediaMenuAction &action : entries) {
        AppMenuItem item{.value = action.id, .label = action.label, .icon = action.icon};
        item.isDestructive = action.isDestructive;
        request.entries.push_back(std::move(item));
    }
    return request;
}

// Shows the menu through the app menu on the scene's navigator.
class BenchEnvironment : public MediaContextMenuEnvironment
{
public:
    // The navigator and the texts are kept as references and must outlive the environment. The
    // benchmarks see to this by declaring their MenuScene first, so that it is destroyed last.
    BenchEnvironment(Navigator &navigator, const i18n::Translations &texts)
        : m_navigator(navigator), m_texts(texts), m_extensions(&m_servers, texts)
    {}

    const i18n::Translations &texts() const override { return m_texts; }
    bool isMounted() const override { return true; }
    const ProviderExtensions &servers() const override { return m_extensions; }
    bool isOwnerOrAdmin(const QString &) const override { return true; }
    bool isClientOnline(const QString &) const override { return true; }
    std::optional<Profile> activeProfile() const override { return std::nullopt; }
    bool isOfflineMode() const override { return false; }
    DownloadProviderActions *downloads() const override { return &m_downloads; }
    // The coroutine never suspends, so the answer is ready as soon as it is asked for and no
    // waiting for a server enters the measured time.
    QCoro::Task<std::optional<bool>> fetchDeletePermission(std::shared_ptr<MediaServerClient>, MediaItem) override
    {
        co_return true;
    }
    // Hands the gathered entries to the same app menu call that BM_AppMenuShownDirectly makes,
    // then waits until the popup is done. A chosen entry comes back as its id; a menu closed
    // without a choice gives nullopt. The presentation is taken by value, so it lives in the
    // coroutine's frame across the wait.
    QCoro::Task<std::optional<QString>> showMenu(MediaMenuPresentation presentation) override
    {
        AppMenuRequest request = menuRequest(presentation.entries, presentation.focusFirstEntry);
        const std::optional<QString> title = presentation.title;
        const std::optional<QVariant> chosen = co_await showAdaptiveAppMenu(m_navigator, std::move(request), title);
        co_return chosen ? std::optional<QString>(chosen->toString()) : std::nullopt;
    }
    void showSnackBar(const QString &, SnackBarType) override {}
    QCoro::Task<bool> showConfirmDialog(ConfirmDialogRequest) override { co_return false; }
    QCoro::Task<bool> showDeleteConfirmation(DeleteConfirmationRequest) override { co_return false; }
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest) override { co_return QVariant(); }
    QCoro::Task<std::optional<QString>> showTextInputDialog(TextInputDialogRequest) override { co_return {}; }
    std::function<void()> showLoadingDialog() override
    {
        return [] {};
    }
    QCoro::Task<std::optional<bool>> playFromBeginning(MediaItem) override { co_return std::nullopt; }
    QCoro::Task<bool> promptAndPlayVersion(MediaItem) override { co_return false; }
    QCoro::Task<void> launchCollectionOrPlaylist(MediaMenuSubject, bool) override { co_return; }
    QCoro::Task<void> launchShuffledShow(MediaItem) override { co_return; }
    QCoro::Task<WatchMarkOutcome> setWatched(MediaItem, bool, bool) override { co_return WatchMarkOutcome::skipped; }
    QCoro::Task<void> removeFromContinueWatching(MediaItem) override { co_return; }
    QCoro::Task<void> navigateToMediaItemDetails(MediaItem, std::function<void(const MediaItem &)>) override
    {
        co_return;
    }
    QCoro::Task<void> openMediaDetail(MediaDetailRouteArgs) override { co_return; }
    QCoro::Task<std::optional<QString>> downloadedVideoFilePath(QString) override { co_return std::nullopt; }
    QCoro::Task<void> launchExternalPlayer(std::shared_ptr<MediaServerClient>, MediaItem,
                                           std::optional<QString>) override
    {
        co_return;
    }
    QCoro::Task<void> showFileInfo(std::shared_ptr<MediaServerClient>, MediaItem) override { co_return; }
    QCoro::Task<bool> unmatchItem(std::shared_ptr<MediaServerClient>, MediaItem) override { co_return false; }

private:
    Navigator &m_navigator;
    const i18n::Translations &m_texts;
    // Must stay above m_extensions: members are initialised in the order of their declaration, and
    // m_extensions is given this object's address.
    BenchServers m_servers;
    ProviderExtensions m_extensions;
    // Mutable because downloads() is const yet hands out a non-const pointer to it.
    mutable DownloadProviderActions m_downloads;
};

struct MenuScene
{
    // Declared before the navigator so that the window is destroyed after it; the navigator is
    // parented to the window's content item.
    bench::QuickBenchScene scene{{.focus = true}};
    std::unique_ptr<Navigator> navigator;
    QQuickItem *home = nullptr;

    MenuScene()
    {
        navigator = std::make_unique<Navigator>();
        navigator->setParentItem(scene.window.contentItem());
        navigator->setSize(QSizeF(1280, 720));
        // The home item leaves its unique_ptr here, as it goes onto the navigator as a route;
        // `home` is a plain pointer and deletes nothing.
        home = scene.load("import QtQuick\nItem {}").release();
        navigator->pushRoute(home);
        // Done in the constructor, so the cost of the first picture of the window stays out of the
        // timed loops.
        scene.grab();
    }

    // Renders until the popup is on screen, then closes it and lets the
    // route go.
    void showAndDismiss()
    {
        AppMenuPopupState *popup = nullptr;
        // The menu opens from a coroutine, so the event loop is turned until its route appears, at
        // most 50 times. The home route alone makes a depth of 1; a depth of 2 means that the
        // menu's route is on top, and its popup is looked for among the children of that route's
        // item.
        for (int i = 0; i < 50 && !popup; ++i) {
            QCoreApplication::processEvents();
            if (navigator->depth() > 1 && navigator->currentRoute())
                popup = navigator->currentRoute()->item()->findChild<AppMenuPopupState *>();
        }
        // A run without a popup would report a time for nothing, so the whole program stops
        // instead.
        if (!popup)
            qFatal("the menu was not shown");
        // Comes before the dismissal so that the popup's first frame counts in the iteration's
        // time.
        scene.renderFrame();
        popup->dismiss();
        // The route has to be gone before the next iteration: with a depth still above 1, the
        // search above could find the old popup and take it for the new one.
        for (int i = 0; i < 50 && navigator->depth() > 1; ++i)
            QCoreApplication::processEvents();
    }
};

// A film already started: 60,000 ms watched of 6,000,000 ms, one minute of a hundred.
MediaItem benchMovie()
{
    return MediaItem::create(MediaBackend::jellyfin, QStringLiteral("m1"), MediaKind::movie,
                             {.title = QStringLiteral("Film"),
                              .durationMs = qint64(6'000'000),
                              .viewOffsetMs = qint64(60'000),
                              .serverId = QStringLiteral("j1")});
}

void BM_MediaContextMenuOpenToShown(benchmark::State &state)
{
    MenuScene menu;
    auto env = std::make_shared<BenchEnvironment>(*menu.navigator, menu.scene.locale.currentTranslations());
    MediaContextMenuState item(env, MediaContextMenuConfig{.item = benchMovie()});
    for (auto _ : state) {
        // Starts the whole path under test: the item gathers its facts, builds its entries and
        // asks the environment to show them. The popup appears during showAndDismiss, which turns
        // the event loop.
        item.showContextMenu(QPointF(640, 360));
        menu.showAndDismiss();
        // The route can be gone before the item has taken in the dismissal. The same item opens
        // its menu again in the next iteration, so the loop waits until it reports the menu
        // closed, for at most 50 turns. These turns are part of the measured time.
        for (int i = 0; i < 50 && item.isMenuOpen(); ++i)
            QCoreApplication::processEvents();
    }
}
BENCHMARK(BM_MediaContextMenuOpenToShown)->Unit(benchmark::kMillisecond);

void BM_AppMenuShownDirectly(benchmark::State &state)
{
    MenuScene menu;
    auto env = std::make_shared<BenchEnvironment>(*menu.navigator, menu.scene.locale.currentTranslations());
    MediaContextMenuState item(env, MediaContextMenuConfig{.item = benchMovie()});
    // The same entries the menu shows, built once.
    QList<MediaMenuAction> entries;
    {
        bool done = false;
        // Takes pointers to the results as parameters, not captures, because a lambda coroutine's
        // captures live in the lambda object while its parameters live in the coroutine's frame.
        auto gather = [](MediaContextMenuState &item, QList<MediaMenuAction> *out, bool *done) -> QCoro::Task<void> {
            const MediaContextMenuState::Facts facts = co_await item.gatherFacts();
            *out = item.buildEntries(facts);
            *done = true;
        };
        QCoro::Task<void> task = gather(item, &entries, &done);
        // Keeps `done` and `entries` alive for as long as the coroutine may write to them, and
        // ends before the timed loop, so gathering and building are not counted on this side.
        while (!done)
            QCoreApplication::processEvents();
    }
    for (auto _ : state) {
        // The request is a by-value parameter because the temporary passed in ends with the
        // calling statement, while the coroutine goes on until the popup is closed.
        auto show = [](Navigator &navigator, AppMenuRequest request) -> QCoro::Task<void> {
            const std::optional<QString> title = QStringLiteral("Film");
            co_await showAdaptiveAppMenu(navigator, std::move(request), title);
        };
        QCoro::Task<void> task = show(*menu.navigator, menuRequest(entries, false));
        menu.showAndDismiss();
    }
}
BENCHMARK(BM_AppMenuShownDirectly)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return zorvan::bench::runQuickBenchmarks(argc, argv);
}
