#pragma once

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_environment.h"
#include "app/utils/clock.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_seerr_api.h"

#include <gtest/gtest.h>

#include <exception>
#include <functional>

namespace zorvan::test {

// A Seerr fake and the environment a client of it runs in (English texts, a
// manual clock for the Plex-token wait, one re-authentication map).
class SeerrFixture : public ::testing::Test
{
protected:
    explicit SeerrFixture(FakeHttpServer::Mode mode = FakeHttpServer::Mode::http) : api(mode) {}

    SeerrEnvironment environment()
    {
        SeerrEnvironment env;
        env.makeTransport = api.transports();
        env.clock = &clock;
        env.texts = [this]() -> const i18n::Translations & { return locale.currentTranslations(); };
        env.languageCode = [] { return QStringLiteral("en"); };
        env.reauths = reauths;
        return env;
    }

    const i18n::TranslationsSeerr &texts() const { return *locale.currentTranslations().seerr(); }

    FakeSeerrApi api;
    i18n::LocaleSettings locale;
    ManualClock clock;
    std::shared_ptr<SeerrReauthCoalescer> reauths = std::make_shared<SeerrReauthCoalescer>();
};

// The error `task` fails with, as type E; a test failure when it succeeds or
// fails otherwise.
template <typename E, typename T>
std::optional<E> failsWith(QCoro::Task<T> &&task)
{
    const std::exception_ptr error = failureOf(std::move(task));
    if (!error) {
        ADD_FAILURE() << "succeeded";
        return std::nullopt;
    }
    try {
        std::rethrow_exception(error);
    } catch (const E &expected) {
        return expected;
    } catch (const Error &other) {
        ADD_FAILURE() << "failed with " << other.kind().toStdString() << ": " << other.toString().toStdString();
    } catch (const std::exception &other) {
        ADD_FAILURE() << "failed with " << other.what();
    }
    return std::nullopt;
}

} // namespace zorvan::test
