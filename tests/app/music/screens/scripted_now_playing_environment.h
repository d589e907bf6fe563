/*
 * Stands in for the screen's surroundings with plain public fields: the const getters read them
 * back, and the requests append to lists that a test compares in order. Control returns to the
 * screen through four paths: the signal sent by `setService`, the queued frame actions, the answer
 * to the sleep-timer sheet and the callback kept from the track menu. The last two exist only
 * after the screen has asked for the sheet or the menu.
 */
#pragma once

// A now-playing environment for the screen's tests: the form factor, the
// route and the keyboard mode are set directly; frames run when the test says
// so; every sheet, menu, snack bar and page it is asked for is recorded, and
// the sleep-timer sheet answers what the test puts in `sleepChoice`.

#include "app/music/screens/now_playing_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/shared_future.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace zorvan::test {

class ScriptedNowPlayingEnvironment final : public NowPlayingScreenEnvironment
{
public:
    MusicPlaybackService *currentService = nullptr;
    bool tv = false;
    bool desktop = true;
    bool reduced = false;
    bool keyboard = false;
    bool shown = true;
    bool poppable = true;
    QStringList servers{QStringLiteral("s")};
    QStringList calls;
    QStringList snackBars;
    QList<NowPlayingSleepEntry> sleepEntries;
    Promise<std::optional<QString>> sleepChoice;
    std::function<void()> sleepTimerEntry;
    std::vector<std::function<void()>> frames;

    void runFrame()
    {
        // The queue is emptied before the actions run, so an action that calls `afterNextFrame`
        // again lands in the next frame and does not grow the vector being looped over.
        auto pending = std::exchange(frames, {});
        for (auto &action : pending)
            action();
    }
    void setService(MusicPlaybackService *service)
    {
        // Set before the signal, so a slot that calls `service()` already gets the new one.
        currentService = service;
        Q_EMIT serviceChanged();
    }

    MusicPlaybackService *service() const override { return currentService; }
    bool isTv() const override { return tv; }
    bool isDesktop() const override { return desktop; }
    bool reducedEffects() const override { return reduced; }
    bool isKeyboardMode() const override { return keyboard; }
    bool isShown() const override { return shown; }
    bool canPop() const override { return poppable; }
    void pop() override
    {
        calls << QStringLiteral("pop");
        // A pop also hides the page, so `isShown()` is false from here until a test sets `shown`
        // again.
        shown = false;
    }
    void afterNextFrame(std::function<void()> action) override { frames.push_back(std::move(action)); }
    void showErrorSnackBar(const QString &text) override { snackBars << text; }
    QCoro::Task<std::optional<QString>> showSleepTimerSheet(QList<NowPlayingSleepEntry> entries) override
    {
        calls << QStringLiteral("sleepSheet");
        sleepEntries = std::move(entries);
        // Each call starts a new promise. A test has to answer after the sheet was asked for,
        // since a choice put in earlier is dropped here.
        sleepChoice = Promise<std::optional<QString>>();
        const SharedFuture<std::optional<QString>> answer = sleepChoice.future();
        co_return co_await answer;
    }
    void showQueueSheet() override { calls << QStringLiteral("queueSheet"); }
    bool hasServerClient(const QString &serverId) const override { return servers.contains(serverId); }
    void openArtistById(const MediaItem &track, const QString &artistId) override
    {
        calls << QStringLiteral("openArtist(%1,%2)").arg(track.serverId().value_or(QString()), artistId);
    }
    void showTrackMenu(const MediaItem &track, QQuickItem *, std::function<void()> onSleepTimer) override
    {
        calls << QStringLiteral("trackMenu(%1)").arg(track.globalKey());
        sleepTimerEntry = std::move(onSleepTimer);
    }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }

    i18n::LocaleSettings locale;
};

} // namespace zorvan::test
