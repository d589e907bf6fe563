#include "app/services/playback/playback_initialization_types.h"

#include "app/i18n/locale_settings.h"
#include "app/utils/json.h"

#include <gtest/gtest.h>

using namespace zorvan;
using Reason = PlaybackFailureReason;
using Type = MediaServerHttpErrorType;

namespace {

template <typename E>
std::exception_ptr thrown(E error)
{
    return std::make_exception_ptr(std::move(error));
}

std::exception_ptr http(Type type, std::optional<int> status = std::nullopt)
{
    return thrown(MediaServerHttpException(type, QStringLiteral("x"), status));
}

std::exception_ptr jsonLibraryParseError()
{
    try {
        (void)Json::parse("{");
    } catch (...) {
        return std::current_exception();
    }
    return {};
}

} // namespace

TEST(PlaybackFailure, ClassifiesStartFailures)
{
    const i18n::LocaleSettings locale;
    const auto &texts = locale.currentTranslations();
    const struct
    {
        const char *name;
        std::exception_ptr error;
        Reason reason;
        const char *message;
    } cases[] = {
            {"auth error", thrown(MediaServerAuthException(QStringLiteral("no"))), Reason::authenticationRequired,
             "Sign in to the media server again to play this item."},
            {"403 of a server error", http(Type::unknown, 403), Reason::authenticationRequired,
             "Sign in to the media server again to play this item."},
            {"401 even as a connection error", http(Type::connectionError, 401), Reason::authenticationRequired,
             "Sign in to the media server again to play this item."},
            {"cancelled", http(Type::cancelled), Reason::cancelled, "Playback was canceled."},
            {"receive time-out", http(Type::receiveTimeout), Reason::serverUnavailable,
             "The media server is unavailable. Try again later."},
            {"connection error", http(Type::connectionError), Reason::serverUnavailable,
             "The media server is unavailable. Try again later."},
            {"503", http(Type::unknown, 503), Reason::serverUnavailable,
             "The media server is unavailable. Try again later."},
            {"302", http(Type::unknown, 302), Reason::invalidPlaybackData,
             "The server returned invalid playback information."},
            {"404", http(Type::unknown, 404), Reason::unknown, "Playback could not be started."},
            {"format error", thrown(FormatException(QStringLiteral("Malformed Plex playback metadata"))),
             Reason::invalidPlaybackData, "The server returned invalid playback information."},
            {"body that is not JSON", thrown(JsonBodyError(QStringLiteral("bad"))), Reason::invalidPlaybackData,
             "The server returned invalid playback information."},
            {"JSON library parse error", jsonLibraryParseError(), Reason::invalidPlaybackData,
             "The server returned invalid playback information."},
            {"type error", thrown(TypeError(QStringLiteral("t"))), Reason::invalidPlaybackData,
             "The server returned invalid playback information."},
            {"state error", thrown(StateError(QStringLiteral("s"))), Reason::unknown, "Playback could not be started."},
    };
    for (const auto &c : cases) {
        const PlaybackException e = classifyPlaybackFailure(texts, c.error);
        EXPECT_EQ(e.reason(), c.reason) << c.name;
        EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.name;
    }
}

TEST(PlaybackFailure, SessionTerminationText)
{
    EXPECT_EQ(PlaybackSessionTerminatedException(2001, QStringLiteral("R")).message(),
              u"Server terminated playback session (code 2001): R");
    const PlaybackSessionTerminatedException bare(2002, std::nullopt);
    EXPECT_EQ(bare.message(), u"Server terminated playback session (code 2002)");
    EXPECT_EQ(describeError(std::make_exception_ptr(bare)).kind, u"PlaybackSessionTerminatedException");
}

TEST(PlaybackFailure, ActionsForPlayerErrors)
{
    using A = PlaybackFailureAction;
    const auto cause = [](const char *text) { return std::optional<QString>(QString::fromUtf8(text)); };
    const struct
    {
        const char *name;
        PlaybackFailureContext context;
        A action;
    } cases[] = {
            {"500 cause", {.cause = cause("server-http-500")}, A::serverLimitDialog},
            {"500 seen while live, even mid-retry",
             {.httpStatuses = {500}, .isLive = true, .liveRetryInFlight = true},
             A::serverLimitDialog},
            {"404 seen", {.httpStatuses = {404}}, A::mediaUnreadableDialog},
            {"404 cause", {.cause = cause("server-http-404")}, A::mediaUnreadableDialog},
            {"503 cause", {.cause = cause("server-http-503")}, A::serverBusyDialog},
            {"503 status alone", {.httpStatuses = {503}}, A::fatal},
            {"other vod error", {.cause = cause("decoder")}, A::fatal},
            {"live 404 is no dialog", {.httpStatuses = {404}, .isLive = true}, A::liveRetry},
            {"live retry in flight", {.isLive = true, .liveFallbackLevel = 1, .liveRetryInFlight = true}, A::ignore},
            {"live second retry", {.isLive = true, .liveFallbackLevel = 1}, A::liveRetry},
            {"live after two retries, recovery failed",
             {.isLive = true, .liveFallbackLevel = 2, .liveRecoveryFailed = true},
             A::liveInterrupted},
            {"live after two retries, recovery fine", {.isLive = true, .liveFallbackLevel = 2}, A::fatal},
    };
    for (const auto &c : cases)
        EXPECT_EQ(resolvePlaybackFailureAction(c.context), c.action) << c.name;
}

TEST(PlaybackResult, SelectedVersionAndSourceKind)
{
    PlaybackInitializationResult result;
    result.availableVersions = {MediaVersion{.id = QStringLiteral("a")}, MediaVersion{.id = QStringLiteral("b")}};
    result.selectedMediaIndex = 1;
    ASSERT_TRUE(result.selectedVersion());
    EXPECT_EQ(result.selectedVersion()->id, u"b");
    result.selectedMediaIndex = 3;
    EXPECT_FALSE(result.selectedVersion());
    result.selectedMediaIndex = -1;
    EXPECT_FALSE(result.selectedVersion());

    EXPECT_EQ(playbackSourceKindOf(result), PlaybackSourceKind::remoteDirect);
    result.isTranscoding = true;
    EXPECT_EQ(playbackSourceKindOf(result), PlaybackSourceKind::remoteTranscode);
    result.isOffline = true;
    EXPECT_EQ(playbackSourceKindOf(result), PlaybackSourceKind::localFile);
}
