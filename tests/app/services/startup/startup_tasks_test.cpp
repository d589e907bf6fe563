/*
 * Runs the startup helpers against an in-memory log, temporary folders and a settings store, and
 * checks what they leave behind. Log output is read back through MemoryLogOutput, whose static
 * buffer outlives a single test, so tests that count entries clear it first. Most coroutines are
 * driven to their end by test::runTask. The best-effort tasks are different: they are started and
 * left running, so that test spins the event loop until the late failure reaches the log.
 */
#include "app/services/startup/startup_tasks.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Walks the log from its end, so matches come out in the reverse of getLogs() order. No match
// gives an empty list, on which first() must not be called.
QList<LogEntry> entriesStartingWith(const QString &prefix)
{
    QList<LogEntry> out;
    const QList<LogEntry> logs = MemoryLogOutput::getLogs();
    for (auto it = logs.rbegin(); it != logs.rend(); ++it) {
        if (it->message.startsWith(prefix))
            out << *it;
    }
    return out;
}

TEST(BestEffortStartTasks, failuresThrownAtOnceOrLaterAreLoggedAndNeverStopTheNext)
{
    MemoryLogOutput::clearLogs();
    QStringList ran;
    // A coroutine lambda reaches its captures through the closure object, not through its own
    // frame. The closures are therefore kept in a named local that outlives the spin further down.
    std::vector<BestEffortTask> tasks{
            {"Gamepad",
             [&]() -> QCoro::Task<void> {
                 ran << "gamepad";
                 throw StateError("no controller subsystem");
                 // Unreachable, but it makes the lambda a coroutine. Without it the throw would
                 // leave the call itself instead of being held in the returned task.
                 co_return;
             }},
            {"Discord RPC",
             [&]() -> QCoro::Task<void> {
                 ran << "discord";
                 co_await sleepFor(0);
                 // Thrown after a co_await, so the failure has to be caught in the running task
                 // and not just around the call that starts it.
                 throw ArgumentError("late");
             }},
            {"Shader licenses",
             [&]() -> QCoro::Task<void> {
                 ran << "licenses";
                 co_return;
             }},
    };
    startBestEffortTasks(tasks);
    // Every task started before the function returned.
    EXPECT_EQ(ran, (QStringList{"gamepad", "discord", "licenses"}));
    test::spinUntil([] { return entriesStartingWith("Discord RPC").size() == 1; });

    const QList<LogEntry> gamepad = entriesStartingWith("Gamepad startup task failed");
    ASSERT_EQ(gamepad.size(), 1);
    // The logged text carries the label and the error's type; the message "no controller
    // subsystem" is not part of it.
    EXPECT_EQ(gamepad.first().message, "Gamepad startup task failed (StateError)");
    EXPECT_EQ(gamepad.first().level, LogLevel::error);
    EXPECT_EQ(entriesStartingWith("Discord RPC").first().message, "Discord RPC startup task failed (ArgumentError)");
    EXPECT_TRUE(entriesStartingWith("Shader licenses").isEmpty());
}

TEST(BestEffortStartTasks, theTenTasksComeInTheirOrder)
{
    QStringList labels;
    for (const BestEffortTask &task : nonessentialStartupTasks({}))
        labels << task.label;
    // The tasks are listed but not run. Comparing the whole list makes an added, dropped or moved
    // task fail the test.
    EXPECT_EQ(labels,
              (QStringList{"Legacy image cache cleanup", "Native window", "Fullscreen monitor", "Gamepad",
                           "Discord RPC", "External player detection", QString(), "Shader licenses",
                           "Image cache budget", "Environment diagnostics"}));
}

// Uses two separate roots: one holds the preferences, the other plays the temporary folder that is
// cleaned. The file sits two levels down, so removing the folder has to be recursive.
class LegacyImageCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        settings = test::runTask(preferences.settings());
        ASSERT_TRUE(QDir(temp.path()).mkpath(QStringLiteral("plexImageCache/sub")));
        QFile file(temp.path() + QStringLiteral("/plexImageCache/sub/a.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    bool legacyExists() const { return QDir(temp.path() + QStringLiteral("/plexImageCache")).exists(); }

    test::TempDataRoot root;
    test::TempDataRoot temp;
    // Built from root.paths(), so root must stay declared above it.
    PreferenceServices preferences{root.paths()};
    std::shared_ptr<SettingsService> settings;
};

TEST_F(LegacyImageCacheTest, removesTheOldFolderOnceAndRemembersIt)
{
    test::runTask(cleanLegacyImageCache(settings, temp.path()));
    EXPECT_FALSE(legacyExists());
    EXPECT_TRUE(settings->read(SettingsCatalogue::cleanedOldImageCache));
}

TEST_F(LegacyImageCacheTest, leavesTheTemporaryFolderAloneOnceCleaned)
{
    // With the flag already set, the folder from SetUp must survive the same call that removes it
    // in the test above.
    test::runTask(settings->write(SettingsCatalogue::cleanedOldImageCache, true));
    test::runTask(cleanLegacyImageCache(settings, temp.path()));
    EXPECT_TRUE(legacyExists());
}

TEST(StartupLicenses, shaderLicencesAreCollectedInOrder)
{
    LicenseRegistry registry;
    registerShaderLicenses(registry);
    const std::vector<LicenseEntry> entries = registry.collect();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].packages, QStringList{"Anime4K"});
    EXPECT_EQ(entries[1].packages, QStringList{"NVIDIA Image Scaling (NVScaler)"});
    EXPECT_TRUE(entries[0].text.contains("MIT License\n"));
}

TEST(StartupEnvironment, logsVersionEffectsAndDisplay)
{
    MemoryLogOutput::clearLogs();
    DevicePerformance performance;
    // Called for its effect on the object: the forced setting is what later puts "reduced
    // (forced)" in the log line.
    performance.getInstance(VisualEffectsSetting::reduced);
    test::runTask(logEnvironmentDiagnostics(performance, std::nullopt));
    ASSERT_EQ(entriesStartingWith("Zorvan v").size(), 1);
    EXPECT_TRUE(entriesStartingWith("Zorvan v").first().message.endsWith(" [effects: reduced (forced)]"));
    EXPECT_EQ(entriesStartingWith("Display: ").first().message, "Display: unknown");
}

TEST(NotificationPermissionTest, everyCallSharesTheOneGrantedRequest)
{
    NotificationPermission permission;
    SharedFuture<bool> first = permission.ensure();
    SharedFuture<bool> second = permission.ensure();
    EXPECT_TRUE(first.sameAs(second));
    // await_resume() is called here outside a coroutine, so the future must already hold its
    // value.
    ASSERT_TRUE(first.isReady());
    EXPECT_TRUE(first.await_resume());
}

} // namespace
} // namespace zorvan
