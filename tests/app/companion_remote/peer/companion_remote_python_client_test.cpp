/*
 * Runs a separate Python remote as a child process against a host living in this process, then
 * compares what the child prints with what the host signals. The fixture looks for a usable
 * interpreter first and skips the test when there is none. While the child runs, this thread keeps
 * its event loop turning, because the host answers from that same loop. The join test keeps one
 * host for two runs: a join with the pairing code, then the same arguments plus --codeless, which
 * must add no device.
 */
#include "app/companion_remote/peer/companion_remote_peer_service.h"

#include "app/companion_remote/auth/pairing_code.h"
#include "app/companion_remote/auth/remote_auth_service.h"
#include "app/companion_remote/providers/companion_remote_receiver.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zorvan;
using namespace zorvan::test;

// The second client (tests/support/cr_client.py) is written from the wire
// format alone, in Python: it recomputes the key-derivation vectors and joins
// a host over a real socket, so a fault shared by the C++ client and host
// cannot hide.

namespace {

const QString kMachineId = QStringLiteral("9f2c4e1aa0b34c8d");
const QString kUserId = QStringLiteral("b7d0e6a1c3f24b55");

QString clientScript()
{
    return QStringLiteral(ZORVAN_SOURCE_DIR "/tests/support/cr_client.py");
}

// A python3 that has the client's modules, or empty.
QString pythonWithModules()
{
    QStringList candidates{QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")};
    for (const QString &python : candidates) {
        // Only an absolute path can be checked on disk. The bare name passes through and is looked
        // up on PATH when the process starts.
        if (python.startsWith(QLatin1Char('/')) && !QFileInfo::exists(python))
            continue;
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import websockets, cryptography")});
        // A failed start or a 20 s timeout makes the wait return false. The exit status is checked
        // before the code because the code means nothing after a crash.
        if (probe.waitForFinished(20000) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0)
            return python;
    }
    return {};
}

struct ClientRun
{
    // Stays -1 for a run that crashed or was killed, so it can't be mistaken for a clean exit.
    int exitCode = -1;
    QString output;
};

// Runs the client to its end while the event loop serves the host.
ClientRun runClient(const QString &python, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(python, QStringList{clientScript()} + arguments);
    // Blocking in waitForFinished here would stall the host's sockets, and the client would wait
    // for replies that never come.
    spinUntil([&process] { return process.state() == QProcess::NotRunning; }, 60000);
    if (process.state() != QProcess::NotRunning) {
        // Past 60 s the child is killed and then waited for, so its exit status is settled before
        // it is read below and the result becomes -1.
        process.kill();
        process.waitForFinished();
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAll())};
}

class PythonClientFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        python = pythonWithModules();
        if (python.isEmpty())
            GTEST_SKIP() << "python3 with websockets and cryptography is not installed";
    }

    QString python;
};

} // namespace

TEST_F(PythonClientFixture, ThePythonDerivationsMatchTheVectorFile)
{
    // Needs no host: the script's exit code is the verdict, and its output is shown only on
    // failure.
    const ClientRun run = runClient(python, {QStringLiteral("--vectors")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
}

TEST_F(PythonClientFixture, ThePythonClientJoinsAJellyfinHostAndOnlyWithTheCode)
{
    ManualClock clock;
    ScopedClock scoped(clock);
    const PairingCode code = PairingCode::generate();
    RemoteAuthService auth;
    RemoteAuthContext context;
    // The other two values derive from this secret, so it comes first. The client gets only the
    // machine id, user id and code, and must reach the same secret by itself.
    context.secret = auth.deriveJellyfinSecret(kMachineId, kUserId, code.canonical());
    context.discoveryKey = RemoteAuthService::deriveDiscoveryKey(context.secret);
    context.authContextId = RemoteAuthService::computeAuthContextId(context.secret);
    context.backend = QStringLiteral("jellyfin");
    context.connectionId = QStringLiteral("jellyfin-1");
    context.clientIdentifier = QStringLiteral("host-device");
    context.userUuid = kUserId;
    context.allowedUserUuids = {kUserId};

    CompanionRemotePeerOptions options;
    options.listenAddress = QHostAddress::LocalHost;
    // Port 0 leaves the choice to the system, so the client is given info.port instead.
    options.preferredPort = 0;
    options.clock = &clock;
    options.networkInterfaces = [] {
        return QList<RemoteNetworkInterface>{
                {QStringLiteral("eth0"), false, {QHostAddress(QStringLiteral("192.168.1.4"))}}};
    };
    CompanionRemotePeerService service(options);
    // The receiver's part: the key each command would press.
    std::vector<int> simulatedKeys;
    std::vector<RemoteCommandType> received;
    std::vector<RemoteDevice> devices;
    QObject::connect(&service, &CompanionRemotePeerService::commandReceived, [&](const RemoteCommand &command) {
        received.push_back(command.type());
        // A command without a key adds nothing here, which is why deviceInfo and playPause
        // together leave a single Key_Space.
        if (const std::optional<int> key = CompanionRemoteReceiver::keyOf(command.type()))
            simulatedKeys.push_back(*key);
    });
    QObject::connect(&service, &CompanionRemotePeerService::deviceConnected,
                     [&](const RemoteDevice &device) { devices.push_back(device); });
    const HostSessionInfo info =
            runTask(service.createSessionForContexts(QStringLiteral("Desktop"), QStringLiteral("linux"), {context}));

    // The machine id goes in upper case and the code in lower case, so a successful join also
    // shows that neither spelling changes the derived secret.
    const QStringList join{QStringLiteral("--port"), QString::number(info.port),  QStringLiteral("--machine-id"),
                           kMachineId.toUpper(),     QStringLiteral("--user-id"), kUserId,
                           QStringLiteral("--code"), code.canonical().toLower()};
    const ClientRun joined = runClient(python, join);
    EXPECT_EQ(joined.exitCode, 0) << joined.output.toStdString();
    EXPECT_TRUE(joined.output.contains(QStringLiteral(R"("step": "authSuccess", "ok": true)")))
            << joined.output.toStdString();
    EXPECT_TRUE(joined.output.contains(QStringLiteral(R"("step": "deviceInfo", "ok": true)")));
    EXPECT_TRUE(joined.output.contains(QStringLiteral(R"("step": "ack", "ok": true)")));
    // The result isn't checked here; if a command is missing, the comparison below reports it.
    spinUntil([&] { return received.size() >= 2; });
    EXPECT_EQ(received, (std::vector{RemoteCommandType::deviceInfo, RemoteCommandType::playPause}));
    EXPECT_EQ(simulatedKeys, std::vector<int>{Qt::Key_Space});
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_EQ(devices.front().name, QStringLiteral("Python Remote"));

    // Success means being turned away: the client should exit with 0 after seeing close code 4003.
    const ClientRun codeless = runClient(python, join + QStringList{QStringLiteral("--codeless")});
    EXPECT_EQ(codeless.exitCode, 0) << codeless.output.toStdString();
    EXPECT_TRUE(codeless.output.contains(QStringLiteral(R"("step": "refused", "ok": true, "closeCode": 4003)")))
            << codeless.output.toStdString();
    // Lets a late deviceConnected arrive before the count is compared, or a wrongly admitted
    // client could go unnoticed.
    drainEvents();
    EXPECT_EQ(devices.size(), 1u);
    runTask(service.dispose());
}
