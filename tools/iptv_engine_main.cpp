// Runs the IPTV engine of the application on a folder of its own, one
// command per run, for scripts and runs by hand:
//
//   zorvan_iptv_engine --dir DIR add-xtream NAME SERVER USER     (password on stdin)
//   zorvan_iptv_engine --dir DIR add-m3u NAME                    (address on stdin)
//   zorvan_iptv_engine --dir DIR refresh ID [--guide-only] [--close-after N]
//   zorvan_iptv_engine --dir DIR list
//   zorvan_iptv_engine --dir DIR programmes ID CHANNEL... [--from MS] [--to MS]
//
// The engine keeps DIR/iptv.db and DIR/secrets.json as in the application;
// its log goes to DIR/zorvan.log (at debug level), never to the terminal.
// Secrets (an Xtream password, an M3U address, which holds the login) are
// read from the first line of standard input, so they stay out of the
// process list and the shell's history. Their protection key is
// DIR/data_protection.key: a copy of DIR carries its key with it.
//
// add-* checks the input as the add screen does, saves it and prints the new
// playlist's id; a refused input prints "Failed: <text>" and exits with 1.
// refresh prints the refresh's states, one a line: "Connecting",
// "Channels N", "Guide N", then "Done(channels=N, programmes=M)" (exit 0) or
// "Failed: <text>" (exit 1). --close-after N closes the engine after the Nth
// state, with the refresh still going, and prints how the refresh ended.
// list prints one JSON object a line per playlist; programmes prints
// "<channel> <startMs>-<endMs> <title>" lines (by default 2 hours back to 72
// hours ahead). A failed call prints its text on stderr and exits with 1.

#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/store/backend/iptv_backend.h"
#include "app/iptv/store/engine/iptv_engine_log.h"
#include "app/iptv/store/engine/iptv_engine_service.h"
#include "app/services/profiles/data_protection.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/log_file.h"
#include "tools/tool_run.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTextStream>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>

#include <nlohmann/json.hpp>

#include <cstdio>
#include <memory>
#include <optional>

namespace {

using namespace zorvan;

constexpr qint64 kHourMs = 3'600'000;

void printLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// A line that says how the command goes (an id, a refresh state, a
// failure): printed, and kept in the folder's log beside the engine's own
// lines, so the log tells the whole run.
void reportLine(const QString &line)
{
    printLine(line);
    appLogger(lcIptvEngine()).info(QStringLiteral("Tool: ") + line);
}

QString progressLine(const RefreshProgress &progress)
{
    return std::visit(
            [](const auto &state) -> QString {
                using State = std::decay_t<decltype(state)>;
                if constexpr (std::is_same_v<State, RefreshConnecting>)
                    return QStringLiteral("Connecting");
                else if constexpr (std::is_same_v<State, RefreshChannels>)
                    return QStringLiteral("Channels %1").arg(state.count);
                else if constexpr (std::is_same_v<State, RefreshGuide>)
                    return QStringLiteral("Guide %1").arg(state.count);
                else if constexpr (std::is_same_v<State, RefreshDone>)
                    return QStringLiteral("Done(channels=%1, programmes=%2)")
                            .arg(state.channelCount)
                            .arg(state.programmeCount);
                else
                    return QStringLiteral("Failed: ") + state.message;
            },
            progress);
}

// The first line of standard input, without its line break.
QString secretFromInput()
{
    QTextStream input(stdin);
    const QString line = input.readLine();
    if (line.isNull())
        throw ArgumentError(QStringLiteral("Standard input holds no line"));
    return line;
}

nlohmann::json optionalText(const std::optional<QString> &text)
{
    return text ? nlohmann::json(text->toStdString()) : nlohmann::json(nullptr);
}

nlohmann::json optionalNumber(const std::optional<qint64> &number)
{
    return number ? nlohmann::json(*number) : nlohmann::json(nullptr);
}

struct Command
{
    QString name;
    QStringList arguments;
    bool guideOnly = false;
    int closeAfter = 0; // states before the engine closes; 0: never
    std::optional<qint64> fromMs;
    std::optional<qint64> toMs;
};

class EngineCommands
{
public:
    explicit EngineCommands(IptvService &service) : m_service(service) {}

    // The exit code of the command.
    QCoro::Task<int> run(Command command)
    {
        const QStringList args = command.arguments;
        // Every value a command passes to an awaited call is a named local
        // (GCC 12 destroys a temporary built inside a co_await twice).
        if (command.name == QLatin1String("add-xtream") && args.size() == 3) {
            PlaylistInput input = XtreamInput{args[0], args[1], args[2], secretFromInput()};
            co_return co_await add(std::move(input));
        }
        if (command.name == QLatin1String("add-m3u") && args.size() == 1) {
            PlaylistInput input = M3uInput{args[0], secretFromInput(), QString()};
            co_return co_await add(std::move(input));
        }
        if (command.name == QLatin1String("refresh") && args.size() == 1)
            co_return co_await refresh(args[0], !command.guideOnly, command.closeAfter);
        if (command.name == QLatin1String("list") && args.isEmpty())
            co_return co_await list();
        if (command.name == QLatin1String("programmes") && args.size() >= 2) {
            const qint64 now = appClock().nowMs();
            const qint64 fromMs = command.fromMs.value_or(now - 2 * kHourMs);
            const qint64 toMs = command.toMs.value_or(now + 72 * kHourMs);
            const QStringList channelIds = args.mid(1);
            co_return co_await programmes(args[0], channelIds, fromMs, toMs);
        }
        throw ArgumentError(QStringLiteral("Unknown command or wrong arguments: ") + command.name);
    }

    // Whether the command closed the engine itself.
    bool closed() const { return m_closing.has_value(); }

private:
    QCoro::Task<int> add(PlaylistInput input)
    {
        if (const std::optional<IptvFailure> problem = co_await m_service.validate(input, std::nullopt)) {
            reportLine(QStringLiteral("Failed: ") + problem->message());
            co_return 1;
        }
        const QString playlistId = co_await m_service.save(std::move(input), std::nullopt);
        reportLine(playlistId);
        co_return 0;
    }

    QCoro::Task<int> refresh(QString playlistId, bool includeChannels, int closeAfter)
    {
        const std::unique_ptr<IptvRefreshStream> stream = m_service.refresh(playlistId, includeChannels);
        int seen = 0;
        QObject::connect(stream.get(), &IptvRefreshStream::progressed, stream.get(),
                         [&](const RefreshProgress &progress) {
                             reportLine(progressLine(progress));
                             // The engine closes with the refresh still going.
                             if (++seen == closeAfter && !m_closing)
                                 m_closing.emplace(m_service.close());
                         });
        if (!stream->isFinished())
            co_await qCoro(stream.get(), &IptvRefreshStream::finished);
        if (m_closing)
            co_await std::move(*m_closing);
        co_return stream->last() && std::holds_alternative<RefreshDone>(*stream->last()) ? 0 : 1;
    }

    QCoro::Task<int> list()
    {
        const auto query = m_service.playlists();
        while (!query->ready() && !query->isClosed())
            co_await qCoro(query.get(), &IptvLiveQueryBase::valueChanged);
        for (const Playlist &playlist : query->current().value_or(QList<Playlist>())) {
            const nlohmann::json line = {{"id", playlist.id.toStdString()},
                                         {"name", playlist.name.toStdString()},
                                         {"kind", stored(playlist.kind).toStdString()},
                                         {"host", playlist.host.toStdString()},
                                         {"channels", playlist.channelCount},
                                         {"categories", playlist.categoryCount},
                                         {"lastRefreshedAt", optionalNumber(playlist.lastRefreshedAt)},
                                         {"lastEpgRefreshedAt", optionalNumber(playlist.lastEpgRefreshedAt)},
                                         {"lastError", optionalText(playlist.lastError)}};
            printLine(QString::fromStdString(line.dump()));
        }
        co_return 0;
    }

    QCoro::Task<int> programmes(QString playlistId, QStringList channelIds, qint64 fromMs, qint64 toMs)
    {
        const QList<Programme> found =
                co_await m_service.programmes(std::move(playlistId), std::move(channelIds), fromMs, toMs);
        for (const Programme &programme : found) {
            printLine(programme.channelId + QLatin1Char(' ') + QString::number(programme.startMs) + QLatin1Char('-')
                      + QString::number(programme.endMs) + QLatin1Char(' ') + programme.title);
        }
        co_return 0;
    }

    IptvService &m_service;
    std::optional<QCoro::Task<void>> m_closing; // the close a refresh started
};

// How a run ended: its exit code, or the failure that ended it.
struct EngineOutcome
{
    int code = 1;
    std::exception_ptr failure;
};

// Never throws: QCoro::waitFor would wait for ever on a task that failed.
QCoro::Task<EngineOutcome> runEngine(QString folder, Command command)
{
    EngineOutcome outcome;
    LocalKeyDataProtection protection(folder + QStringLiteral("/data_protection.key"));
    std::unique_ptr<IptvEngineService> service;
    try {
        const QString dbPath = folder + QStringLiteral("/iptv.db");
        IptvBackendFactory factory = makeIptvBackend(protection);
        service = co_await IptvEngineService::start(dbPath, std::move(factory));
    } catch (...) {
        outcome.failure = std::current_exception();
        co_return outcome;
    }
    EngineCommands commands(*service);
    try {
        outcome.code = co_await commands.run(std::move(command));
    } catch (...) {
        outcome.failure = std::current_exception();
    }
    if (!commands.closed())
        co_await service->close();
    co_return outcome;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral("Runs the IPTV engine on a folder, one command per run."));
    options.addHelpOption();
    options.addPositionalArgument(QStringLiteral("command"),
                                  QStringLiteral("add-xtream NAME SERVER USER | add-m3u NAME | refresh ID | list | "
                                                 "programmes ID CHANNEL..."));
    const QCommandLineOption dir(QStringLiteral("dir"), QStringLiteral("The engine's folder"), QStringLiteral("dir"));
    const QCommandLineOption guideOnly(QStringLiteral("guide-only"), QStringLiteral("refresh: the guide alone"));
    const QCommandLineOption closeAfter(QStringLiteral("close-after"),
                                        QStringLiteral("refresh: close the engine after this many states"),
                                        QStringLiteral("n"));
    const QCommandLineOption from(QStringLiteral("from"), QStringLiteral("programmes: from (ms since the epoch)"),
                                  QStringLiteral("ms"));
    const QCommandLineOption to(QStringLiteral("to"), QStringLiteral("programmes: to (ms since the epoch)"),
                                QStringLiteral("ms"));
    options.addOptions({dir, guideOnly, closeAfter, from, to});
    options.process(app);
    if (!options.isSet(dir) || options.positionalArguments().isEmpty()) {
        std::fprintf(stderr, "usage: zorvan_iptv_engine --dir DIR COMMAND [ARGUMENTS] (see --help)\n");
        return 2;
    }

    const QString folder = QDir(options.value(dir)).absolutePath();
    if (!QDir().mkpath(folder)) {
        std::fprintf(stderr, "Cannot make the folder %s\n", QFile::encodeName(folder).constData());
        return 1;
    }
    // Everything the engine logs goes, redacted, to the folder's log file.
    setLogConsoleSink([](const QByteArray &) {});
    setLoggerLevel(true);
    routeQtMessagesToLogger();
    const std::shared_ptr<LogFile> log = startLogFile(folder);

    const int code = zorvan::tools::runToolWithCode([&] {
        Command command;
        command.name = options.positionalArguments().constFirst();
        command.arguments = options.positionalArguments().mid(1);
        command.guideOnly = options.isSet(guideOnly);
        if (options.isSet(closeAfter))
            command.closeAfter =
                    int(zorvan::tools::wholeNumber(options.value(closeAfter), QStringLiteral("--close-after")));
        if (options.isSet(from))
            command.fromMs = zorvan::tools::wholeNumber(options.value(from), QStringLiteral("--from"));
        if (options.isSet(to))
            command.toMs = zorvan::tools::wholeNumber(options.value(to), QStringLiteral("--to"));
        // Its arguments hold no secret: those come on standard input.
        appLogger(lcIptvEngine())
                .info(QStringLiteral("Tool: ")
                      + (QStringList{command.name} + command.arguments).join(QLatin1Char(' ')));
        const EngineOutcome outcome = QCoro::waitFor(runEngine(folder, std::move(command)));
        if (outcome.failure) {
            appLogger(lcIptvEngine()).warning(QStringLiteral("Tool: the command failed"), errorText(outcome.failure));
            std::rethrow_exception(outcome.failure);
        }
        return outcome.code;
    });
    stopLogFile();
    return code;
}
