#pragma once

#include "app/media/items/media_item.h"
#include "app/screens/libraries/tabs/library_tab_environment.h"

#include <functional>
#include <memory>

namespace zorvan {

class AppContext;
class FrameScheduler;
class InputModeTracker;
class ServerClientLookup;

// The library tabs' environment in the running application: the context's
// texts, notifiers and clients, the window's frames and input mode, the
// browse settings as the cards read them and the libraries screen's hooks
// for what lies outside it (the window's size, the main screen's side rail).
class ContextLibraryTabEnvironment final : public LibraryTabEnvironment
{
public:
    struct Hooks
    {
        std::function<QSizeF()> windowSize;
        std::function<void()> focusSidebar;
        // The platform of the theme (mobile layouts on iOS and Android).
        std::function<bool()> isMobile;
        std::function<bool()> isPhone;
        // The page's sheets (LibraryTabEnvironment::showSheet, pushSheet,
        // popSheet, closeSheet).
        std::function<QCoro::Task<void>(QString, QObject *)> showSheet;
        std::function<QCoro::Task<void>(QString, QObject *)> pushSheet;
        std::function<void()> popSheet;
        std::function<void()> closeSheet;
        // The window's select key-up suppressor (suppressSelectUntilKeyUp).
        std::function<void()> suppressSelectUntilKeyUp;
        // Plays a folder of the folder tree in order or shuffled.
        std::function<QCoro::Task<void>(MediaItem, bool)> launchFolder;
    };

    // `frames`, `inputMode` and `cards` outlive the environment; `inputMode`
    // and `cards` may be null.
    ContextLibraryTabEnvironment(AppContext &context, std::shared_ptr<StorageService> storage, FrameScheduler &frames,
                                 const InputModeTracker *inputMode, MediaCardEnvironment *cards, Hooks hooks);
    ~ContextLibraryTabEnvironment() override;

    const i18n::Translations &texts() const override;
    const ProviderExtensions &clients() const override { return *m_clients; }
    bool isKeyboardMode() const override;
    void addPostFrameCallback(std::function<void()> callback) override;
    WatchStateNotifier &watchStateNotifier() override;
    DeletionNotifier &deletionNotifier() override;
    LibraryRefreshNotifier &libraryRefreshNotifier() override;
    std::shared_ptr<StorageService> storage() const override { return m_storage; }
    bool isMobile() const override;
    bool isPhone() const override;
    bool isTv() const override;
    QSizeF windowSize() const override;
    int libraryDensity() const override;
    bool tvCornerSpotlightBackdrop() const override;
    bool listViewMode() const override;
    int episodePosterMode() const override;
    bool tvFullCardLayout() const override;
    void focusSidebar() override;
    std::shared_ptr<PlexSectionBrowse> plexSectionBrowse(const QString &serverId) const override;
    QCoro::Task<void> pushSheet(QString page, QObject *state) override;
    void popSheet() override;
    void suppressSelectUntilKeyUp() override;
    MediaCardEnvironment *cardEnvironment() const override { return m_cards; }
    BrowseNavigation *browseNavigation() const override;
    FilterValueTitles *filterValueTitles() const override;
    QCoro::Task<void> showSheet(QString page, QObject *state) override;
    void closeSheet() override;
    FolderTreeEnvironment *folderTreeEnvironment() override { return m_folders.get(); }

private:
    AppContext &m_context;
    std::shared_ptr<StorageService> m_storage;
    FrameScheduler &m_frames;
    const InputModeTracker *m_inputMode;
    MediaCardEnvironment *m_cards;
    Hooks m_hooks;
    std::unique_ptr<ServerClientLookup> m_lookup;
    std::unique_ptr<ProviderExtensions> m_clients;
    std::unique_ptr<BrowseNavigation> m_browse;
    std::unique_ptr<FolderTreeEnvironment> m_folders;
};

} // namespace zorvan
