/*
 * Drives the backdrop's state object without QML, with a manual clock in place of real time. Each
 * test sets paths and sizes, completes the state, then alternates between advancing the clock,
 * which triggers rotation, and spinning the event loop, which lets downloads and file checks
 * finish. The recorded requests show whether a picture came from the server, from memory or from a
 * file.
 */
#include "app/utils/clock.h"
#include "app/widgets/artwork/cycling_media_backdrop.h"
#include "tests/app/widgets/artwork/artwork_fixture.h"

#include <QFile>

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

class CyclingMediaBackdropTest : public ArtworkFixture
{
protected:
    void SetUp() override
    {
        // The base answers must be in place first, because the resizer answer registered below
        // takes over from the base one.
        ArtworkFixture::SetUp();
        ratio = 1.0;
        server.on("GET", QStringLiteral("/photo/:/transcode"), [](const RecordedRequest &request) {
            // The match is a substring, so it covers /art/b and also /x/art/b2; both get a 404.
            if (request.query.queryItemValue(QStringLiteral("url")).contains(QLatin1String("/art/b")))
                return ScriptedResponse::withStatus(404);
            return ScriptedResponse::text(png(64, 36)).header("Content-Type", "image/png");
        });
    }

    // Properties are set before componentComplete(), as a QML engine would do it, so the state
    // begins with its full configuration and not with half of it.
    std::unique_ptr<CyclingMediaBackdropState> backdrop(const QStringList &paths, const QStringList &fallbacks = {})
    {
        auto state = std::make_unique<CyclingMediaBackdropState>();
        state->setArtworkImages(&images);
        state->setServerId(servers.id);
        state->setItemKey(QStringLiteral("item-1"));
        state->setArtworkPaths(paths);
        state->setFallbackPaths(fallbacks);
        state->setLayoutWidth(1280);
        state->setLayoutHeight(720);
        state->componentComplete();
        return state;
    }

    // Waits until the backdrop shows `path`'s picture.
    static bool shows(const CyclingMediaBackdropState &state, const QString &path)
    {
        // Four conditions are needed because the current path moves on before its picture has
        // loaded: for a while currentPath() is already the new path while shownPath() may still be
        // the old one.
        return spinUntil([&] {
            return state.currentPath() == path && state.shownPath() == path && !state.source().isEmpty()
                    && !state.pending();
        });
    }

    // Counts by substring, so a path that is the beginning of another one would be counted with
    // it.
    int requestsFor(const QString &path) const
    {
        int count = 0;
        for (const RecordedRequest &request : transcodes())
            count += request.query.queryItemValue(QStringLiteral("url")).contains(path) ? 1 : 0;
        return count;
    }

    // The clock is declared before the scope that installs it, so it is still alive when that
    // scope ends.
    ManualClock clock;
    ScopedClock scopedClock{clock};
};

const QString a = QStringLiteral("/library/metadata/1/art/a");
const QString b = QStringLiteral("/library/metadata/1/art/b");
const QString c = QStringLiteral("/library/metadata/1/art/c");

TEST_F(CyclingMediaBackdropTest, RotatesEveryTenSecondsSkippingAFailedPathForGood)
{
    const std::unique_ptr<CyclingMediaBackdropState> state = backdrop({a, b, c});
    ASSERT_TRUE(shows(*state, a));
    EXPECT_TRUE(state->isRotating());
    EXPECT_EQ(state->fadeDuration(), 280);

    // The first step goes from a to b, whose 404 moves the rotation to c without a further 10 s
    // wait.
    clock.advance(10'000); // b fails to load: on to c
    ASSERT_TRUE(shows(*state, c));
    EXPECT_TRUE(state->failedPaths().contains(b));
    clock.advance(10'000);
    ASSERT_TRUE(shows(*state, a));
    // From a the next path would be b again. It is remembered as failed, so the step goes directly
    // to c and the count of requests for b stays at 1.
    clock.advance(10'000);
    ASSERT_TRUE(shows(*state, c));
    EXPECT_EQ(requestsFor(b), 1);
    EXPECT_EQ(requestsFor(a), 1); // shown again from memory
}

TEST_F(CyclingMediaBackdropTest, OneUsablePathDoesNotRotateAndNewPathsStartAgain)
{
    // The list holds a twice and an empty path, and the fallback is a once more: one distinct
    // usable path, so there is nothing to rotate to.
    const std::unique_ptr<CyclingMediaBackdropState> state = backdrop({a, a, QString()}, {a});
    ASSERT_TRUE(shows(*state, a));
    EXPECT_FALSE(state->isRotating()); // the duplicate, the empty path and the fallback equal to it count once

    state->setArtworkPaths({c, a});
    ASSERT_TRUE(shows(*state, c));
    EXPECT_TRUE(state->isRotating());

    // In the background the timer stops; back, the 10 s wait starts afresh.
    state->setAppResumed(false);
    EXPECT_FALSE(state->isRotating());
    // Three whole intervals pass while in the background, and none of them is made up for on
    // return.
    clock.advance(30'000);
    EXPECT_EQ(state->currentPath(), c);
    state->setAppResumed(true);
    // One millisecond short of 10 s after the return the path is still c; the next millisecond
    // completes the wait.
    clock.advance(9'999);
    EXPECT_EQ(state->currentPath(), c);
    clock.advance(1);
    EXPECT_TRUE(shows(*state, a));

    state->setAnimationsDisabled(true);
    EXPECT_FALSE(state->isRotating());
    EXPECT_EQ(state->fadeDuration(), 0);
}

TEST_F(CyclingMediaBackdropTest, FallsBackToOtherPathsThenTheColour)
{
    const std::unique_ptr<CyclingMediaBackdropState> state = backdrop({b}, {QStringLiteral("/x/art/b2"), c});
    ASSERT_TRUE(shows(*state, c)); // b and b2 answer 404
    EXPECT_FALSE(state->isRotating());

    // Without network artwork and no downloaded file nothing is left: the colour.
    const std::unique_ptr<CyclingMediaBackdropState> offline = backdrop({a, c});
    // The state was completed with the network allowed, so fresh paths are given after the switch.
    // Both fail for want of a file, which leaves the current path empty.
    offline->setAllowNetworkArtwork(false);
    offline->setArtworkPaths({QStringLiteral("/y/art/1"), QStringLiteral("/y/art/2")});
    ASSERT_TRUE(spinUntil([&] { return offline->currentPath().isEmpty(); }));
    EXPECT_TRUE(offline->source().isEmpty());
    EXPECT_FALSE(offline->isRotating());
}

TEST_F(CyclingMediaBackdropTest, DownloadedArtworkIsShownWithoutARequest)
{
    const QString file = root.path() + QStringLiteral("/backdrop.png");
    {
        // The inner scope closes the file, so its bytes are on disk before the state looks at it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(png(64, 36));
    }
    auto state = std::make_unique<CyclingMediaBackdropState>();
    state->setArtworkImages(&images);
    state->setServerId(servers.id);
    state->setArtworkPaths({a});
    state->setLocalPathResolver([file](const QString &path) -> std::optional<QString> {
        if (path == a)
            return file;
        return std::nullopt;
    });
    // The resolver is set before completion; otherwise the first lookup would go to the network
    // and the count of requests would not be 0.
    state->componentComplete();
    EXPECT_TRUE(state->pending());
    ASSERT_TRUE(spinUntil([&] { return !state->pending(); }));
    EXPECT_EQ(state->source(), QUrl::fromLocalFile(file));
    EXPECT_EQ(requestsFor(a), 0);

    // A missing file with network artwork not allowed makes the path fail.
    auto missing = std::make_unique<CyclingMediaBackdropState>();
    missing->setArtworkImages(&images);
    missing->setAllowNetworkArtwork(false);
    missing->setArtworkPaths({a});
    missing->setLocalPathResolver(
            [this](const QString &) -> std::optional<QString> { return root.path() + QStringLiteral("/gone.png"); });
    missing->componentComplete();
    // The resolver does return a path, but no file is there. The failure is found through the
    // event loop, so it is waited for.
    ASSERT_TRUE(spinUntil([&] { return missing->failedPaths().contains(a); }));
    EXPECT_TRUE(missing->source().isEmpty());
}

} // namespace
} // namespace zorvan::test
