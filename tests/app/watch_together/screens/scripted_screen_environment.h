/*
 * Stands in for everything the watch-together screen asks of its surroundings, so a test can drive
 * the screen without a relay, a player or real dialogs. Room operations, health checks and
 * navigation record their call and then wait on a promise the test completes, while dialogs answer
 * at once from queues filled beforehand. Settings go through a real store under a temporary
 * folder. The destructor completes the promises and drains the event loop before the members go
 * away.
 */
#pragma once

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/shared_future.h"
#include "app/watch_together/screens/watch_together_screen.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QStringList>

#include <deque>
#include <functional>

namespace zorvan::test {

// The watch-together page's surroundings, scripted: a real settings store in
// a temporary folder, the room operations and dialogs answered from queues or
// held open on promises, and every call recorded.
class ScriptedScreenEnvironment final : public WatchTogetherScreenEnvironment
{
public:
    ScriptedScreenEnvironment() { settingsStore = runTask(preferences.settings()); }
    // Ends every wait a test left open, so no coroutine outlives the test.
    ~ScriptedScreenEnvironment() override
    {
        health.setValue(false);
        createResult.setException(std::make_exception_ptr(std::runtime_error("test over")));
        joinResult.setException(std::make_exception_ptr(std::runtime_error("test over")));
        navigation.setValue(false);
        // Gives the released coroutines their turn while the members they use still exist, since
        // member destruction starts only after this body.
        drainEvents();
    }

    // The lobby's reads.
    std::optional<QString> profileId = QStringLiteral("local-1");
    std::optional<QString> displayName = QStringLiteral("Ada");
    std::optional<QString> activeProfileId() const override { return profileId; }
    // The name is reported only together with a profile: resetting profileId hides "Ada" even
    // though displayName still holds it.
    std::optional<QString> activeProfileDisplayName() const override { return profileId ? displayName : std::nullopt; }
    std::shared_ptr<SettingsService> settings() const override { return settingsStore; }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }

    // The room operations: each call is recorded ("create hostOnly Ada <base>"
    // ...) and waits for its promise, which a test completes or fails.
    struct Call
    {
        // One of "create", "join" or "enter". A create leaves code empty, and a join leaves
        // controlMode unset.
        QString what;
        QString code;
        std::optional<ControlMode> controlMode;
        std::optional<QString> displayName;
        QString endpoint;
    };
    std::vector<Call> calls;
    Promise<QString> createResult;
    // Shared by joinSession and enterRoom, so completing or failing it settles both kinds of call.
    Promise<void> joinResult;
    QCoro::Task<QString> createSession(ControlMode controlMode, std::optional<QString> name,
                                       WatchTogetherRelayEndpoint endpoint) override
    {
        // Recorded before the wait, so a test can check the arguments while the operation is still
        // pending.
        calls.push_back({QStringLiteral("create"), QString(), controlMode, name, endpoint.toString()});
        const SharedFuture<QString> result = createResult.future();
        co_return co_await result;
    }
    QCoro::Task<void> joinSession(QString code, std::optional<QString> name,
                                  WatchTogetherRelayEndpoint endpoint) override
    {
        calls.push_back({QStringLiteral("join"), code, std::nullopt, name, endpoint.toString()});
        const SharedFuture<void> result = joinResult.future();
        co_await result;
    }
    QCoro::Task<void> enterRoom(QString code, ControlMode controlMode, std::optional<QString> name,
                                WatchTogetherRelayEndpoint endpoint) override
    {
        calls.push_back({QStringLiteral("enter"), code, controlMode, name, endpoint.toString()});
        const SharedFuture<void> result = joinResult.future();
        co_await result;
    }

    QStringList healthRequests;
    Promise<bool> health;
    QCoro::Task<bool> checkHealth(QUrl healthUri) override
    {
        healthRequests.append(healthUri.toString());
        const SharedFuture<bool> result = health.future();
        co_return co_await result;
    }

    // The dialogs' answers, in order (none: dismissed).
    std::deque<std::optional<ControlMode>> controlModeAnswers;
    std::deque<std::optional<QString>> joinAnswers;
    std::deque<std::optional<QString>> renameAnswers;
    std::deque<std::optional<QString>> actionAnswers;
    // Counts the four queue-answered dialogs below. Leave confirmations are not included; they are
    // kept in confirmsAsked.
    int dialogsShown = 0;
    QCoro::Task<std::optional<ControlMode>> showControlModeDialog() override
    {
        ++dialogsShown;
        co_return take(controlModeAnswers);
    }
    QCoro::Task<std::optional<QString>> showJoinSessionDialog() override
    {
        ++dialogsShown;
        co_return take(joinAnswers);
    }
    QCoro::Task<std::optional<QString>> showRenameRoomDialog(RecentRoom room) override
    {
        // The room is not recorded, so a test sees that the dialog was shown but not for which
        // room.
        Q_UNUSED(room);
        ++dialogsShown;
        co_return take(renameAnswers);
    }
    QCoro::Task<std::optional<QString>> showRoomActions(RecentRoom room) override
    {
        Q_UNUSED(room);
        ++dialogsShown;
        co_return take(actionAnswers);
    }
    QStringList errorSnackBars;
    QStringList infoSnackBars;
    void showErrorSnackBar(const QString &message) override { errorSnackBars.append(message); }
    void showSnackBar(const QString &message) override { infoSnackBars.append(message); }

    // The room.
    std::optional<WatchSession> room;
    // Assigning room or people emits nothing. In this class changed() comes only from
    // leaveSession, so a test that needs the screen to notice an edit has to emit it itself.
    QList<Participant> people;
    std::optional<WatchSession> session() const override { return room; }
    QList<Participant> participants() const override { return people; }
    bool hasCurrentPlayback() const override
    {
        // All three media fields must be present: a room with a rating key and server id but no
        // title counts as having no playback.
        return room && room->mediaRatingKey && room->mediaServerId && room->mediaTitle;
    }
    int leaves = 0;
    QCoro::Task<void> leaveSession() override
    {
        ++leaves;
        // Cleared before the signal, so a slot that calls session() in response already finds no
        // room.
        room.reset();
        Q_EMIT changed();
        co_return;
    }
    std::deque<bool> confirmAnswers;
    std::vector<bool> confirmsAsked; // isHost of each confirmation
    QCoro::Task<bool> confirmLeave(bool isHost) override
    {
        confirmsAsked.push_back(isHost);
        // With no answer queued the confirmation is declined, so a test that expects to leave must
        // queue true first.
        co_return confirmAnswers.empty() ? false : take(confirmAnswers);
    }
    // The player launch: waits for `navigation`, calling onBeforeNavigate
    // first when `navigates`.
    Promise<bool> navigation;
    bool navigates = true;
    QStringList navigations;
    QCoro::Task<bool> navigateToCurrentPlayback(QString ratingKey, QString serverId,
                                                std::function<void()> onBeforeNavigate) override
    {
        // Stored as server, then key, the reverse of the parameter order: key "42" on server "s1"
        // becomes "s1:42". The handled list uses the same form, so entries of the two can be
        // compared directly.
        navigations.append(serverId + QLatin1Char(':') + ratingKey);
        const SharedFuture<bool> result = navigation.future();
        const bool opened = co_await result;
        // Depends on navigates alone and not on the promised result, so the callback also runs
        // when navigation completes with false, including when the destructor releases a launch
        // still waiting.
        if (navigates && onBeforeNavigate)
            onBeforeNavigate();
        co_return opened;
    }
    QStringList handled;
    void markCurrentPlaybackHandled(const QString &ratingKey, const QString &serverId) override
    {
        handled.append(serverId + QLatin1Char(':') + ratingKey);
    }
    QStringList clipboard;
    void copyToClipboard(const QString &text) override { clipboard.append(text); }

    // Sets (or, none, removes) the stored relay address.
    void setRelaySetting(std::optional<QString> url)
    {
        // Goes through the same store that settings() hands to the screen, so the screen reads the
        // value written here.
        runTask(settingsStore->write(SettingsCatalogue::customRelayUrl, std::move(url)));
    }

    // Declared before preferences, which is built from its paths. Members are destroyed in reverse
    // order, so the folder object also outlives the services and the store pointer held here.
    TempDataRoot root;
    PreferenceServices preferences{root.paths()};
    std::shared_ptr<SettingsService> settingsStore;
    i18n::LocaleSettings locale;

private:
    template <typename T>
    static T take(std::deque<T> &answers)
    {
        // Calling front() on an empty deque is undefined, so an exhausted queue yields a default
        // value instead: no answer for the optional types, which reads as a dismissed dialog.
        if (answers.empty())
            return T{};
        // Copied out first, because pop_front() destroys the element that front() refers to.
        T answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

} // namespace zorvan::test
