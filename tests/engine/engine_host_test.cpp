/*
 * Checks what EngineHost holds and hands out: the Qt application, one registrar for each plug-in
 * name, and a messenger whose two ends join plug-in and app. RecordingPlugin logs its own
 * destruction, so the order of teardown can be read once the host is gone.
 */
#include "engine/engine_host.h"
#include "engine/method_channel.h"
#include "tests/support/coro.h"

#include <QGuiApplication>
#include <QQuickView>
#include <gtest/gtest.h>

using namespace engine;

namespace {

TEST(TestHarness, RunsWithQtApplication)
{
    ASSERT_NE(QGuiApplication::instance(), nullptr);
}

class RecordingPlugin : public Plugin
{
public:
    RecordingPlugin(QString name, QStringList &log) : m_name(std::move(name)), m_log(log) {}
    ~RecordingPlugin() override { m_log.append(m_name); }

private:
    QString m_name;
    // A reference written to in the destructor, so the list has to outlive the plug-in; the test
    // declares it outside the host's block.
    QStringList &m_log;
};

TEST(EngineHost, OwnsTheMessengerAndOneRegistrarPerPlugin)
{
    QStringList destroyed;
    {
        int argc = 2;
        char arg0[] = "zorvan", arg1[] = "--flag";
        char *argv[] = {arg0, arg1, nullptr};
        EngineHost host(argc, argv);
        // A process can hold only one QGuiApplication and the harness has one already, so the host
        // must work with that instance.
        EXPECT_EQ(&host.application(), QGuiApplication::instance());

        PluginRegistrar &video = host.registrarForPlugin("com.quilby/mpv_player");
        EXPECT_EQ(&host.registrarForPlugin("com.quilby/mpv_player"), &video);
        EXPECT_EQ(host.findRegistrar("com.quilby/mpv_player"), &video);
        EXPECT_EQ(host.findRegistrar("nobody"), nullptr);
        EXPECT_EQ(video.view(), &host.view());
        EXPECT_EQ(video.pluginName(), "com.quilby/mpv_player");

        video.addPlugin(std::make_unique<RecordingPlugin>("video", destroyed));
        host.registrarForPlugin("keelson").addPlugin(std::make_unique<RecordingPlugin>("keelson", destroyed));

        // What a plug-in serves on its registrar's messenger, the app reaches on the app end.
        MethodChannel(QStringLiteral("com.quilby/mpv_player"), video.messenger())
                .setMethodCallHandler([](const MethodCall &, std::unique_ptr<MethodResult> r) { r->success(true); });
        // The serving MethodChannel was a temporary; its handler stays set on the messenger after
        // the channel object is gone.
        MethodChannel app(QStringLiteral("com.quilby/mpv_player"), host.appMessenger());
        EXPECT_EQ(zorvan::test::runTask(app.invoke("isInitialized")).value(), Value(true));

        QStringList seenArgs;
        // startApp hands back the callback's own return value, here 0.
        EXPECT_EQ(host.startApp([&](EngineHost &, const QStringList &args) {
            seenArgs = args;
            return 0;
        }),
                  0);
        EXPECT_EQ(seenArgs, host.arguments());
        // The end of the app callback does not release plug-ins; only the host's destruction does.
        EXPECT_TRUE(destroyed.isEmpty());
    }
    // Newest registrar first.
    EXPECT_EQ(destroyed, (QStringList{"keelson", "video"}));
}

} // namespace
