// The transport-controls plug-in beside bare yardsticks, on a private session
// bus: the platform thread's time to answer 10,000 "setPlaybackState" calls
// against a handler that only answers false, and "setMetadata" to the
// PropertiesChanged a QtDBus client sees against a bare bus object emitting it.
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "keelson_plugin/keelson_plugin.h"
#include "tests/keelson_plugin/private_session_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

using namespace engine;

namespace {

// Set by main before any benchmark runs. It points at a bus on main's stack, so code that reads
// the address must run while main is still active.
keelson::test::PrivateSessionBus *g_bus = nullptr;

const QString kPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kPlayer = QStringLiteral("org.mpris.MediaPlayer2.Player");

void answerTenThousand(benchmark::State &state, const MethodChannel &caller)
{
    constexpr int calls = 10'000;
    const Value argument = ValueMap{{"state", "playing"}, {"position", 12.5}, {"speed", 1.0}};
    for (auto _ : state) {
        // Callbacks hold this counter by reference, so an iteration may not end until every reply
        // has run. The loop below polls without sleeping, so no wake-up delay enters the time.
        int answered = 0;
        for (int i = 0; i < calls; ++i)
            caller.invoke(QStringLiteral("setPlaybackState"), argument, [&](const MethodResponse &) { ++answered; });
        while (answered < calls)
            QCoreApplication::processEvents();
    }
    // Makes the rate count calls, not batches: 3 iterations report 30,000 items.
    state.SetItemsProcessed(state.iterations() * calls);
}

void BM_SetPlaybackStatePlugin(benchmark::State &state)
{
    MessengerPair pair;
    {
        // The registrar is built on the pair's platform side, so the pair is declared first and
        // outlives it.
        PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        KeelsonPluginCApiRegisterWithRegistrar(registrar);
        // The temporary channel lives until this call returns, which covers the whole measurement.
        answerTenThousand(state, MethodChannel(keelson::kMethodsChannel, pair.app()));
    }
}
BENCHMARK(BM_SetPlaybackStatePlugin)->Unit(benchmark::kMillisecond);

void BM_SetPlaybackStateBareHandler(benchmark::State &state)
{
    MessengerPair pair;
    // This channel object is gone at the end of the statement; the measurement relies on the
    // messenger keeping the handler after that.
    MethodChannel(keelson::kMethodsChannel, pair.platform())
            .setMethodCallHandler(
                    [](const MethodCall &, std::unique_ptr<MethodResult> result) { result->success(Value(false)); });
    answerTenThousand(state, MethodChannel(keelson::kMethodsChannel, pair.app()));
}
BENCHMARK(BM_SetPlaybackStateBareHandler)->Unit(benchmark::kMillisecond);

// Counts the PropertiesChanged signals that reach the client.
class Watcher : public QObject
{
    Q_OBJECT
public:
    int seen = 0;
public Q_SLOTS:
    // The parameter types must match the signal's arguments and the SLOT string in Client, or
    // nothing is counted.
    void changed(const QString &, const QVariantMap &, const QStringList &) { ++seen; }
};

// One watcher per measured sender, on the client's own connection.
struct Client
{
    // The sender is part of the connection name because connectToBus returns the existing
    // connection when a name is already in use.
    explicit Client(const QString &sender)
        : name(QStringLiteral("bench-client-%1").arg(sender)),
          bus(QDBusConnection::connectToBus(g_bus->address(), name))
    {
        bus.connect(sender, kPath, kProperties, QStringLiteral("PropertiesChanged"), &watcher,
                    SLOT(changed(QString, QVariantMap, QStringList)));
    }
    // Frees the name, so the next repetition opens a new connection under it.
    ~Client() { QDBusConnection::disconnectFromBus(name); }
    void waitFor(int count)
    {
        // Sleeps until an event arrives, unlike the polling in answerTenThousand. A count already
        // reached returns at once.
        while (watcher.seen < count)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }

    QString name;
    QDBusConnection bus;
    Watcher watcher;
};

void BM_SetMetadataToPropertiesChangedPlugin(benchmark::State &state)
{
    MessengerPair pair;
    PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
    KeelsonPluginCApiRegisterWithRegistrar(registrar);
    const MethodChannel caller(keelson::kMethodsChannel, pair.app());
    Client client(QStringLiteral("org.mpris.MediaPlayer2.zorvan"));
    // Numbers the titles "Title 1", "Title 2" and so on, so no call repeats the metadata of the
    // one before.
    int round = 0;
    for (auto _ : state) {
        // Read before the call: if 4 signals were seen, the wait ends at 5. Read afterwards, it
        // could already include the awaited signal and the wait would hang.
        const int before = client.watcher.seen;
        // The reply is ignored; the signal's arrival ends the iteration.
        caller.invoke(QStringLiteral("setMetadata"),
                      ValueMap{{"title", QStringLiteral("Title %1").arg(++round)}, {"artist", "Artist"}},
                      [](const MethodResponse &) {});
        client.waitFor(before + 1);
    }
}
BENCHMARK(BM_SetMetadataToPropertiesChangedPlugin)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);

void BM_SetMetadataToPropertiesChangedBareObject(benchmark::State &state)
{
    const QString name = QStringLiteral("bench-bare");
    // A connection separate from the client's, so the signal travels through the bus daemon.
    QDBusConnection bare = QDBusConnection::connectToBus(g_bus->address(), name);
    QObject object;
    bare.registerObject(kPath, &object);
    // Must equal the sender given to Client below, since QtDBus matches signals by the owner of
    // that name.
    bare.registerService(QStringLiteral("org.mpris.MediaPlayer2.bare"));
    {
        Client client(QStringLiteral("org.mpris.MediaPlayer2.bare"));
        int round = 0;
        for (auto _ : state) {
            const int before = client.watcher.seen;
            QVariantMap metadata{{QStringLiteral("xesam:title"), QStringLiteral("Title %1").arg(++round)},
                                 {QStringLiteral("xesam:artist"), QStringList{QStringLiteral("Artist")}}};
            QDBusMessage notice = QDBusMessage::createSignal(kPath, kProperties, QStringLiteral("PropertiesChanged"));
            // The signal itself belongs to the Properties interface; its first argument names the
            // interface whose properties changed, followed by the changed values and an empty list
            // of invalidated names.
            notice << kPlayer << QVariantMap{{QStringLiteral("Metadata"), metadata}} << QStringList();
            bare.send(notice);
            client.waitFor(before + 1);
        }
    }
    QDBusConnection::disconnectFromBus(name);
}
BENCHMARK(BM_SetMetadataToPropertiesChangedBareObject)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(7)
        ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char **argv)
{
    // Created first because the bus connections and processEvents need an application object, and
    // destroyed last.
    QCoreApplication app(argc, argv);
    keelson::test::PrivateSessionBus bus;
    if (!bus.isRunning()) {
        std::fprintf(stderr, "dbus-daemon is needed (scripts/install-deps.sh)\n");
        return 1;
    }
    g_bus = &bus;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

#include "bench_keelson_plugin.moc"
