/*
 * Runs the auth screen's recovery step through a coroutine the test can hold open and make fail.
 * Two sign-in attempts started together share one acknowledgement call; its failure reaches both
 * and leaves an error text, and a later attempt calls again, clears the text and is remembered.
 */
#include "app/screens/profile/auth_screen.h"

#include "app/i18n/locale_settings.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::runTask;

TEST(AuthScreenRecovery, SignInWaitsForTheAcknowledgementAndRetriesAfterAFailure)
{
    const i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    int calls = 0;
    bool failNext = true;
    // Once set, the gate stays open, so the retry further down passes it without waiting.
    Promise<void> gate;
    auto acknowledge = [&]() -> QCoro::Task<void> {
        ++calls;
        const SharedFuture<void> open = gate.future();
        co_await open;
        if (std::exchange(failNext, false))
            throw StateError("mirror unreadable");
    };

    AuthScreenState notRequired(false, acknowledge, texts);
    EXPECT_TRUE(runTask(notRequired.prepareDatabaseRecoveryForSignIn()));
    EXPECT_EQ(calls, 0);

    AuthScreenState screen(true, acknowledge, texts);
    // Both tasks run up to the closed gate as soon as they are created, so the count can be
    // checked before either is awaited.
    auto plex = screen.prepareDatabaseRecoveryForSignIn();
    auto jellyfin = screen.prepareDatabaseRecoveryForSignIn();
    EXPECT_EQ(calls, 1) << "both sign-in paths share one acknowledgement";
    gate.setValue();
    EXPECT_FALSE(runTask(std::move(plex)));
    EXPECT_FALSE(runTask(std::move(jellyfin)));
    EXPECT_EQ(screen.inlineError(),
              "Zorvan could not safely recover local sign-in and pending playback data. "
              "Please sign in again.");

    EXPECT_TRUE(runTask(screen.prepareDatabaseRecoveryForSignIn())) << "the next attempt tries again";
    EXPECT_EQ(calls, 2);
    EXPECT_TRUE(screen.inlineError().isEmpty());
    EXPECT_TRUE(runTask(screen.prepareDatabaseRecoveryForSignIn()));
    EXPECT_EQ(calls, 2) << "acknowledged once on this screen";
}

} // namespace
} // namespace zorvan
