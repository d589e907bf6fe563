/*
 * Gives tests of the two companion screens an environment they answer by hand. A screen's action
 * is added to `calls` first, then answered from a plain field or suspended on a promise until the
 * test completes it, so a test can look at the screen in the middle of a start, a confirmation or
 * a connect. On destruction each environment completes its promises and runs the event loop, so
 * that coroutines still waiting in it can finish while its members exist.
 */
#pragma once

#include "app/companion_remote/screens/discovery_view.h"
#include "app/companion_remote/screens/remote_session_dialog.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/shared_future.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QStringList>

#include <functional>
#include <stdexcept>

namespace zorvan::test {

// The settings store and texts both scripted environments share: a real
// preference store in a temporary folder, English texts.
struct ScriptedScreenBasics
{
    // Runs the settings task to its end here, so `store` is set before a test or a screen asks for
    // it.
    ScriptedScreenBasics() { store = runTask(preferences.settings()); }

    std::optional<bool> serverSetting() const
    {
        return store->readNullableBool(SettingsCatalogue::enableCompanionRemoteServer.key());
    }

    // Built in this order and destroyed in reverse: `preferences` needs the folder's paths, so the
    // folder comes first and goes last.
    TempDataRoot root;
    PreferenceServices preferences{root.paths()};
    std::shared_ptr<SettingsService> store;
    i18n::LocaleSettings locale;
};

// The host dialog's surroundings, scripted: the provider's host state as
// fields (changed() tells the dialog), start and the confirmation answered
// by promises, every call recorded with the server setting as it stood.
class ScriptedRemoteSessionDialogEnvironment final : public RemoteSessionDialogEnvironment
{
public:
    ~ScriptedRemoteSessionDialogEnvironment() override
    {
        // An exception, unlike a value, makes a start that is still waiting leave startHost()
        // before `onStarted`, so the test's callback does not run during teardown.
        startResult.setException(std::make_exception_ptr(std::runtime_error("test over")));
        confirmResult.setValue(false);
        drainEvents();
    }

    // Setting these fields notifies nobody; a test that changes them under an open dialog emits
    // changed() itself, as stopHost() does.
    bool running = false;
    QString device;
    QString devicePlatform;
    QString sessionError;
    QString code;
    QStringList calls;
    Promise<bool> startResult;
    Promise<bool> confirmResult;
    // What a start does to the host state once its promise is kept.
    std::function<void()> onStarted;

    bool isHostServerRunning() const override { return running; }
    QString connectedDeviceName() const override { return device; }
    QString connectedDevicePlatform() const override { return devicePlatform; }
    QString sessionErrorMessage() const override { return sessionError; }
    QString pairingCode() const override { return code; }

    // The call is recorded before the wait, so a test can check it while the start is pending.
    // `running` is not set here; that is left to `onStarted`.
    QCoro::Task<bool> startHost() override
    {
        calls.append(QStringLiteral("start (setting %1)").arg(settingText()));
        const bool started = co_await startResult.future();
        // Runs for a result of false as well as true, and before the task ends, so the dialog
        // finds the new host state when its own wait returns.
        if (onStarted)
            onStarted();
        co_return started;
    }
    QCoro::Task<void> stopHost() override
    {
        calls.append(QStringLiteral("stop (setting %1)").arg(settingText()));
        // Changed before the signal, because a slot on changed() may read isHostServerRunning() at
        // once and must get false.
        running = false;
        Q_EMIT changed();
        co_return;
    }
    QCoro::Task<bool> confirmNewPairingCode() override
    {
        calls.append(QStringLiteral("confirm"));
        co_return co_await confirmResult.future();
    }
    QCoro::Task<void> newPairingCode() override
    {
        calls.append(QStringLiteral("new code"));
        co_return;
    }
    QCoro::Task<std::shared_ptr<SettingsService>> settings() override
    {
        co_return std::shared_ptr<SettingsService>(basics.store);
    }
    const i18n::Translations &texts() const override { return basics.locale.currentTranslations(); }

    // Shows in the call texts whether the setting was written before the call: a start after true
    // was stored reads "start (setting on)", one with nothing stored "start (setting unset)".
    QString settingText() const
    {
        const std::optional<bool> value = basics.serverSetting();
        return value ? (*value ? QStringLiteral("on") : QStringLiteral("off")) : QStringLiteral("unset");
    }

    ScriptedScreenBasics basics;
};

// The discovery view's surroundings, scripted: crypto and the connects held
// on promises, the host listener kept so a test can send lists, and a
// manual clock for the search timer. A stopped listener reports an empty
// list, as the provider's does.
class ScriptedDiscoveryViewEnvironment final : public DiscoveryViewEnvironment
{
public:
    ~ScriptedDiscoveryViewEnvironment() override
    {
        cryptoResult.setValue(false);
        connectResult.setException(std::make_exception_ptr(std::runtime_error("test over")));
        drainEvents();
    }

    bool contexts = true;
    bool codes = true;
    Promise<bool> cryptoResult;
    // Shared by connects to discovered and to manual hosts, so completing it ends whichever are
    // waiting.
    Promise<void> connectResult;
    QStringList calls;
    // The answer of addPairingCode for a text; none: stored (contexts follow).
    std::function<std::optional<QString>(const QString &)> codeCheck;
    std::function<void(const QList<DiscoveredHost> &)> listener;
    int subscriptions = 0;
    ManualClock timeline;

    void sendHosts(const QList<DiscoveredHost> &hosts)
    {
        if (listener)
            listener(hosts);
    }

    QCoro::Task<bool> ensureCrypto() override
    {
        calls.append(QStringLiteral("crypto"));
        co_return co_await cryptoResult.future();
    }
    bool hasAuthContexts() const override { return contexts; }
    bool hasPairingCodes() const override { return codes; }
    QCoro::Task<std::optional<QString>> addPairingCode(QString text) override
    {
        calls.append(QStringLiteral("code ") + text);
        // A text from `codeCheck` is the error and leaves both flags alone. Without an error both
        // turn true, so a discoverHosts() refused for lack of contexts succeeds on the next try.
        std::optional<QString> error = codeCheck ? codeCheck(text) : std::nullopt;
        if (!error) {
            codes = true;
            contexts = true;
        }
        co_return error;
    }
    std::optional<NotifierSubscription>
    discoverHosts(std::function<void(const QList<DiscoveredHost> &)> hostListener) override
    {
        calls.append(QStringLiteral("discover"));
        // A refused attempt is in `calls` but not in `subscriptions`: one refused and one accepted
        // call give two "discover" entries and a count of 1.
        if (!contexts)
            return std::nullopt;
        ++subscriptions;
        listener = std::move(hostListener);
        return NotifierSubscription([this] { listener = nullptr; });
    }
    void stopDiscovery() override
    {
        calls.append(QStringLiteral("stop discovery"));
        // Arrives only while the listener is still subscribed; once the subscription has cleared
        // it, the empty list goes nowhere.
        sendHosts({});
    }
    QCoro::Task<void> connectToDiscoveredHost(DiscoveredHost host) override
    {
        calls.append(QStringLiteral("connect host ") + host.clientId);
        co_await connectResult.future();
    }
    QCoro::Task<void> connectToManualHost(QString address) override
    {
        calls.append(QStringLiteral("connect manual ") + address);
        co_await connectResult.future();
    }
    QCoro::Task<std::shared_ptr<SettingsService>> settings() override
    {
        co_return std::shared_ptr<SettingsService>(basics.store);
    }
    Clock &clock() override { return timeline; }
    const i18n::Translations &texts() const override { return basics.locale.currentTranslations(); }

    ScriptedScreenBasics basics;
};

inline DiscoveredHost discoveredHost(const QString &clientId, const QString &name, const QString &platform)
{
    // Hosts made here differ in the three arguments alone. The field names must keep the order in
    // which DiscoveredHost declares them, as C++ requires.
    return DiscoveredHost{.authContextId = QStringLiteral("v1.ctx"),
                          .clientId = clientId,
                          .name = name,
                          .platform = platform,
                          .port = 48632,
                          .ips = {QStringLiteral("127.0.0.1")},
                          .lastSeen = {}};
}

} // namespace zorvan::test
