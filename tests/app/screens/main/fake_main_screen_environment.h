/*
 * Lets tests run a main screen with no servers, window or dialogs behind it. Getters answer from
 * public fields that a test sets, and most actions add a line to one log, so both what was called
 * and in which order can be checked. Asynchronous actions finish at once unless one of three
 * optional promises is set, which holds the matching call open until the test completes it. The
 * recording tab body does the same for tab hooks, but writes to a log owned by the test, so
 * several tabs can share it.
 */
#pragma once

#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/i18n/locale_settings.h"
#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"
#include "app/screens/main/main_screen_environment.h"
#include "app/utils/async/shared_future.h"
#include "tests/support/fake_media_server_client.h"

#include <QStringList>

namespace zorvan::test {

// A main screen environment whose providers are plain fields and whose
// actions are recorded by name in `calls`.
class FakeMainScreenEnvironment : public MainScreenEnvironment
{
public:
    // Providers.
    bool liveTv = false;
    // Handed on as it is, so a test can tell "not known" (empty) from false.
    std::optional<bool> iptv;
    bool catalogSource = false;
    bool settingsOpen = true;
    NavigationTabId section = NavigationTabId::discover;
    bool showExplore = true;
    bool pinned = false;
    bool companionEnabled = true;
    bool tv = false;
    bool offlineReported = false;
    bool network = true;
    // Set separately from anyOnline. A test for "online but hidden" sets this one to false and
    // leaves the other true; nothing here keeps the pair consistent.
    bool visibleOnline = true;
    bool anyOnline = true;
    bool offlineServer = false;
    bool registeredClient = true;
    // Both client getters hand out this same object, so resumedWith can be compared with it by
    // pointer.
    std::shared_ptr<MediaServerClient> onlineClient = std::make_shared<FakeMediaServerClient>();
    // Also decides hasActiveProfile: resetting it removes the id and the active profile together.
    // hasProfiles has a field of its own.
    std::optional<QString> profileId = QStringLiteral("p1");
    bool profiles = true;
    bool binding = false;
    bool selectionOnOpen = false;
    bool storedConnections = false;
    bool routeCurrent = true;
    // Set: the graceful exit waits for it.
    std::optional<Promise<void>> gracefulExit;
    // Set: the server check waits for it.
    std::optional<Promise<void>> reconnectGate;
    // Set: the profile picker stays until it is completed.
    std::optional<Promise<void>> pickerClosed;

    // In order of calling. Actions with arguments add them after a colon, so a lookup needs the
    // full text.
    QStringList calls;
    // Null both before any call and after a call with a null client; `calls` tells the two apart.
    std::shared_ptr<MediaServerClient> resumedWith;
    QStringList snackBars;
    // Empty until an immediate exit is asked for; the test process itself keeps running.
    std::optional<int> exitCode;
    WatchTogetherCallbacks watchTogether;
    // Must stay above `guards`, which is built from it.
    ManualFrameScheduler frameScheduler;
    KeyPressGuards guards{frameScheduler};
    i18n::LocaleSettings locale;

    bool serversOfferLiveTv() const override { return liveTv; }
    std::optional<bool> iptvEnabled() const override { return iptv; }
    bool hasCatalogSource() const override { return catalogSource; }
    bool settingsAvailable() const override { return settingsOpen; }
    NavigationTabId startupSection() const override { return section; }
    bool showExploreTabSetting() const override { return showExplore; }
    bool alwaysKeepSidebarOpen() const override { return pinned; }
    bool companionRemoteServerEnabled() const override { return companionEnabled; }
    bool groupLibrariesByServer() const override { return true; }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    bool isTv() const override { return tv; }
    bool isOfflineReported() const override { return offlineReported; }
    bool hasNetworkConnection() const override { return network; }
    bool hasVisibleOnlineServer() const override { return visibleOnline; }
    bool hasOnlineServer() const override { return anyOnline; }
    bool hasOfflineServer() const override { return offlineServer; }
    bool hasRegisteredServerClient() const override { return registeredClient; }
    // Gives null when anyOnline is false, even though onlineClient is still set.
    std::shared_ptr<MediaServerClient> firstOnlineClient() const override { return anyOnline ? onlineClient : nullptr; }
    std::shared_ptr<MediaServerClient> firstVisibleOnlineClient() const override
    {
        return visibleOnline ? onlineClient : nullptr;
    }
    // Logged before the wait, so a test can see that the check has begun, act while it hangs and
    // then open the gate.
    QCoro::Task<void> checkAndReconnectServers() override
    {
        calls << QStringLiteral("checkAndReconnectServers");
        if (reconnectGate) {
            // The local future lives in the coroutine's frame for as long as the wait lasts.
            const SharedFuture<void> open = reconnectGate->future();
            co_await open;
        }
    }
    std::optional<QString> activeProfileId() const override { return profileId; }
    bool hasActiveProfile() const override { return profileId.has_value(); }
    bool hasProfiles() const override { return profiles; }
    bool isBinding() const override { return binding; }
    // Finishes at once and leaves no trace in `calls`; the same holds for initializeUserProfile
    // and reloadHiddenLibraries.
    QCoro::Task<void> initializeActiveProfiles() override { co_return; }
    bool requiresSelectionOnOpen() const override { return selectionOnOpen; }
    void startPlexHome() override { calls << QStringLiteral("startPlexHome"); }
    void startBinder() override { calls << QStringLiteral("startBinder"); }
    QCoro::Task<void> rebindActive() override
    {
        calls << QStringLiteral("rebindActive");
        co_return;
    }
    QCoro::Task<void> initializeUserProfile() override { co_return; }
    void refreshProfileSettings() override { calls << QStringLiteral("refreshProfileSettings"); }
    // Reads the field when called, so a test can change the answer between two calls.
    QCoro::Task<bool> hasStoredConnections() override { co_return storedConnections; }
    QCoro::Task<void> settleSessionAfterRemoval() override
    {
        calls << QStringLiteral("settleSessionAfterRemoval");
        co_return;
    }
    // With pickerClosed set, the call stays open like a picker on screen; otherwise it counts as
    // closed immediately.
    QCoro::Task<void> showRequiredProfileSelection() override
    {
        calls << QStringLiteral("showRequiredProfileSelection");
        if (pickerClosed) {
            const SharedFuture<void> closed = pickerClosed->future();
            co_await closed;
        }
    }
    QCoro::Task<void> loadAllLibraries() override
    {
        calls << QStringLiteral("loadAllLibraries");
        co_return;
    }
    QCoro::Task<void> refreshLibraries() override
    {
        calls << QStringLiteral("refreshLibraries");
        co_return;
    }
    void clearLibraries() override { calls << QStringLiteral("clearLibraries"); }
    void notifyServersConnected() override { calls << QStringLiteral("notifyServersConnected"); }
    void refreshDownloadMetadata() override { calls << QStringLiteral("refreshDownloadMetadata"); }
    // Downloads are ready from the start, so nothing that waits for them is held back.
    QCoro::Task<bool> awaitDownloadsReady() override { co_return true; }
    // Keeps the client as well as the name, to show which server the downloads were resumed with.
    void resumeQueuedDownloads(std::shared_ptr<MediaServerClient> client) override
    {
        calls << QStringLiteral("resumeQueuedDownloads");
        resumedWith = std::move(client);
    }
    QCoro::Task<void> clearVolatileCaches() override
    {
        calls << QStringLiteral("clearVolatileCaches");
        co_return;
    }
    QCoro::Task<void> reloadHiddenLibraries() override { co_return; }
    void clearShuffle() override { calls << QStringLiteral("clearShuffle"); }
    void toggleFullscreen() override { calls << QStringLiteral("toggleFullscreen"); }
    void exitFullscreenIfActive() override { calls << QStringLiteral("exitFullscreenIfActive"); }
    // The value is part of the logged text, so counting plain "setPreventClose" finds 0 entries;
    // count the ":true" or ":false" form.
    void setPreventClose(bool prevent) override
    {
        calls << (prevent ? QStringLiteral("setPreventClose:true") : QStringLiteral("setPreventClose:false"));
    }
    void requestExit() override { calls << QStringLiteral("requestExit"); }
    // Without a promise the graceful exit completes directly. With one left open, a test can look
    // at what the screen does while the exit is still running.
    QCoro::Task<void> requestGracefulExit() override
    {
        calls << QStringLiteral("requestGracefulExit");
        if (gracefulExit) {
            const SharedFuture<void> done = gracefulExit->future();
            co_await done;
        }
    }
    void exitImmediately(int code) override { exitCode = code; }
    // Kept apart from `calls`, because tests compare the message itself.
    void showMainSnackBar(const QString &message) override { snackBars << message; }
    void startUpdateCheck() override { calls << QStringLiteral("startUpdateCheck"); }
    void warmUpTvKeyboard() override { calls << QStringLiteral("warmUpTvKeyboard"); }
    // Stored so that a test can fire the callbacks itself, as a session would.
    void setWatchTogetherCallbacks(WatchTogetherCallbacks callbacks) override { watchTogether = std::move(callbacks); }
    QCoro::Task<bool> startCompanionRemoteHost() override
    {
        calls << QStringLiteral("startCompanionRemoteHost");
        co_return true;
    }
    QCoro::Task<bool> navigateToWatchTogetherPlayback(const QString &ratingKey, const QString &serverId) override
    {
        // Key "42" on server "s1" is logged as "navigateToWatchTogetherPlayback:42@s1". Both
        // values are filled in by one call, so a percent sign in the key is not taken for a
        // marker.
        calls << QStringLiteral("navigateToWatchTogetherPlayback:%1@%2").arg(ratingKey, serverId);
        co_return true;
    }
    void popVideoPlayerIfTop() override { calls << QStringLiteral("popVideoPlayerIfTop"); }
    // The same scheduler the key guards use, so both follow the frames that the test runs.
    FrameScheduler &frames() override { return frameScheduler; }
    KeyPressGuards *keyGuards() override { return &guards; }
    bool isRouteCurrent() const override { return routeCurrent; }

    // Counts of calls named `name`.
    int count(const QString &name) const { return int(calls.count(name)); }
};

// A tab body answering every hook, recording "<tab>.<hook>" in a shared log.
class RecordingTabBody : public TabBodyState,
                         public TabVisibilityAware,
                         public FocusableTab,
                         public SearchInputFocusable,
                         public Refreshable,
                         public FullRefreshableTab,
                         public LibraryLoadable
{
public:
    // Keeps a reference to the log, which must outlive the tab. Bodies given the same log show the
    // order of hooks across tabs, such as one being hidden before the next is shown.
    RecordingTabBody(NavigationTabId tab, QStringList &log) : TabBodyState(tab), m_log(log) {}

    void onTabShown() override { record(QStringLiteral("onTabShown")); }
    void onTabHidden() override { record(QStringLiteral("onTabHidden")); }
    void focusActiveTabIfReady() override { record(QStringLiteral("focusActiveTabIfReady")); }
    void focusSearchInput() override { record(QStringLiteral("focusSearchInput")); }
    // The query follows the colon unchanged, so a test sees exactly what was submitted.
    void submitSearchQuery(const QString &query) override { record(QStringLiteral("submitSearchQuery:") + query); }
    void refresh() override { record(QStringLiteral("refresh")); }
    void primeRefresh() override { record(QStringLiteral("primeRefresh")); }
    void fullRefresh() override { record(QStringLiteral("fullRefresh")); }
    void loadLibrary(const QString &key) override { record(QStringLiteral("loadLibrary:") + key); }

private:
    // Puts the tab's name in front: loadLibrary("k") adds the name followed by ".loadLibrary:k".
    void record(const QString &hook) { m_log << tabName() + u'.' + hook; }
    QStringList &m_log;
};

} // namespace zorvan::test
