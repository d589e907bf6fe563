// The Movies grid as a user sees it through the real program: the Release
// `zorvan` under its own Xvfb (1920x1080), signed in to the end-to-end
// suite's Jellyfin fake (zorvan_fake_servers, 127.0.0.1) over a library of
// 10,000 films whose posters are one teal JPEG, beside the yardstick: a bare
// Qt Quick GridView (bare_quick_window with the grid below) that asks the
// same fake for the same first page and shows the same JPEGs in plain
// Images. Nothing is read from inside either program: the X display is read
// back after each step (XGetImage through xcb), so what is timed is what the
// screen shows.
//
// A round of each side, the two interleaved, each in a fresh process with an
// empty artwork cache:
//   open  - from the click that opens Movies (on its entry in the rail the
//           pointer has widened, its Browse tab saved by the signed-in home;
//           a click on the bare window) until the screen last changed before
//           staying still for a second; the number of changes on the way, the time until every
//           poster on screen shows (a cell counts as soon as its poster
//           colour shows, faded in or not), and the resident memory then;
//   held  - Down held for 1.5 s in the grid (the X server's key repeat),
//           then released: the time from the release until every poster on
//           screen shows, and the share shown 1 s after the release.
// A poster "shows" at a sample point (every 12 px) whose colour leans to the
// posters' teal; "every poster" is 99 % of the count on the still screen.
// Targets: posters after the release within the yardstick's time + 100 ms;
// open within 1.5 times the yardstick's, resident memory within 1.4 times.
//
//   bench_library_grid_program [rounds=3] [zorvan] [zorvan_fake_servers] [bare_quick_window] [shots dir]
//
// The fake is the test build's (build/test/bin); without it, or without
// Xvfb or xdotool, the benchmark says it is skipped.
#include "bench/program_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kFilms = 10000;
constexpr qint64 kStillMs = 1000;
constexpr qint64 kLimitMs = 60000;

// The grid of the yardstick: the fake's first page, then the rest of the
// library behind it, in cells of the program's card size.
const char *const kBareGrid = R"(import QtQuick
Rectangle {
    id: root
    anchors.fill: parent
    color: "#101014"
    property string base: ""
    property var ids: []
    property int total: 0
    function page(start, limit, done) {
        const request = new XMLHttpRequest()
        request.onreadystatechange = function() {
            if (request.readyState !== XMLHttpRequest.DONE)
                return
            const answer = JSON.parse(request.responseText)
            done(answer.Items.map(function(item) { return item.Id }), answer.TotalRecordCount)
        }
        request.open("GET", base + "/Items?ParentId=lib-movies&StartIndex=" + start + "&Limit=" + limit)
        request.send()
    }
    MouseArea {
        anchors.fill: parent
        enabled: root.total === 0
        onClicked: root.page(0, 100, function(first, total) {
            root.ids = first
            root.total = total
            grid.forceActiveFocus()
            root.page(100, 10000, function(rest) { root.ids = root.ids.concat(rest) })
        })
    }
    GridView {
        id: grid
        x: 96; y: 150; width: parent.width - 120; height: parent.height - 150
        cellWidth: 204; cellHeight: 340
        model: root.total
        keyNavigationEnabled: true
        highlightFollowsCurrentItem: true
        delegate: Item {
            width: 204; height: 340
            Rectangle { x: 6; y: 6; width: 192; height: 288; radius: 8; color: "#26262c" }
            Image {
                x: 6; y: 6; width: 192; height: 288
                asynchronous: true
                sourceSize: Qt.size(192, 288)
                fillMode: Image.PreserveAspectCrop
                source: index < root.ids.length ? root.base + "/Items/" + root.ids[index] + "/Images/Primary?maxHeight=288" : ""
            }
            Text { x: 6; y: 300; text: "Film " + index; color: "white"; font.pixelSize: 16 }
        }
    }
}
)";

QString beside(const QString &name)
{
    return QCoreApplication::applicationDirPath() + u'/' + name;
}

// Xvfb of its own, read back through xcb.
class Display
{
public:
    bool start()
    {
        m_server.setProgram(QStringLiteral("Xvfb"));
        m_server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                               QStringLiteral("0"), QStringLiteral("%1x%2x24").arg(kWidth).arg(kHeight),
                               QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        m_server.start();
        if (!m_server.waitForStarted(10000))
            return false;
        QByteArray number;
        QElapsedTimer waited;
        waited.start();
        while (!number.contains('\n') && waited.elapsed() < 10000) {
            m_server.waitForReadyRead(200);
            number += m_server.readAllStandardOutput();
        }
        m_name = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        m_conn = xcb_connect(m_name.toLatin1().constData(), nullptr);
        if (xcb_connection_has_error(m_conn))
            return false;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        return true;
    }
    ~Display()
    {
        if (m_conn)
            xcb_disconnect(m_conn);
        m_server.terminate();
        m_server.waitForFinished(5000);
    }
    QString name() const { return m_name; }

    QImage grab() const
    {
        xcb_get_image_reply_t *reply = xcb_get_image_reply(
                m_conn, xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, 0, 0, kWidth, kHeight, ~0u), nullptr);
        if (!reply)
            return {};
        QImage image(xcb_get_image_data(reply), kWidth, kHeight, QImage::Format_RGB32);
        QImage copy = image.copy();
        free(reply);
        return copy;
    }

private:
    QProcess m_server;
    QString m_name;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = 0;
};

// The environment of a program on the display, in `home`.
QProcessEnvironment environmentFor(const Display &display, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &key : env.keys())
        if (key.startsWith(QLatin1String("XDG_")) || key.startsWith(QLatin1String("QT_")))
            env.remove(key);
    env.insert(QStringLiteral("DISPLAY"), display.name());
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home + QStringLiteral("/.local/state"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LIBGL_ALWAYS_SOFTWARE"), QStringLiteral("1"));
    // No Secret Service: the machine key stays in its file in the home.
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    return env;
}

QString xdotool(const Display &display, const QStringList &arguments)
{
    QProcess tool;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display.name());
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral("xdotool"), arguments);
    tool.waitForFinished(10000);
    return QString::fromLatin1(tool.readAllStandardOutput());
}

// Whether a pixel leans to the posters' teal (20, 170, 150), also part-way
// through a fade over a dark placeholder.
bool posterPixel(QRgb pixel)
{
    const int r = qRed(pixel), g = qGreen(pixel), b = qBlue(pixel);
    return g - r > 24 && b - r > 20 && std::abs(g - b) < 50;
}

int posterSamples(const QImage &image)
{
    int count = 0;
    for (int y = 6; y < image.height(); y += 12) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 6; x < image.width(); x += 12)
            count += posterPixel(line[x]) ? 1 : 0;
    }
    return count;
}

bool samePicture(const QImage &a, const QImage &b)
{
    return a.size() == b.size() && std::equal(a.constBits(), a.constBits() + a.sizeInBytes(), b.constBits());
}

// What the screen did from a moment on: every change with its time.
struct Watch
{
    struct Shot
    {
        qint64 ms;
        int posters;
    };
    std::vector<Shot> changes;
    qint64 lastChangeMs = 0;
    QImage still;
    bool settled = false;

    // The first time the posters reached 99 % of the still screen's, -1 when never.
    qint64 postersInMs() const
    {
        if (changes.empty())
            return -1;
        const int all = changes.back().posters;
        if (all == 0)
            return -1;
        for (const Shot &shot : changes)
            if (shot.posters * 100 >= all * 99)
                return shot.ms;
        return -1;
    }
    // The share of the still screen's posters shown `ms` after the start.
    double shareAt(qint64 ms) const
    {
        const int all = changes.empty() ? 0 : changes.back().posters;
        int shown = 0;
        for (const Shot &shot : changes)
            if (shot.ms <= ms)
                shown = shot.posters;
        return all > 0 ? double(shown) / all : 0;
    }
};

// Reads the screen back from `clock`'s start until it has been still for
// `stillMs` (or the limit); `onShot` is called with the time of every read.
Watch watchUntilStill(const Display &display, const QElapsedTimer &clock, QImage last, qint64 stillMs = kStillMs,
                      const std::function<void(qint64)> &onShot = {})
{
    Watch watch;
    watch.lastChangeMs = clock.elapsed();
    while (clock.elapsed() < kLimitMs) {
        QImage now = display.grab();
        const qint64 at = clock.elapsed();
        if (onShot)
            onShot(at);
        if (!samePicture(now, last)) {
            watch.changes.push_back({at, posterSamples(now)});
            watch.lastChangeMs = at;
            last = std::move(now);
        } else if (at - watch.lastChangeMs >= stillMs) {
            watch.settled = true;
            break;
        }
    }
    watch.still = last;
    return watch;
}

void settle(const Display &display, qint64 stillMs = 600)
{
    QElapsedTimer clock;
    clock.start();
    watchUntilStill(display, clock, display.grab(), stillMs);
}

// The fake's log: its address, and the requests it was asked.
struct FakeLog
{
    // When the first page of Movies and the first poster were asked, read
    // from the log as it grows.
    struct Tail
    {
        QString path;
        qint64 offset = 0;
        qint64 pageMs = -1;
        qint64 posterMs = -1;
        void read(qint64 at)
        {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly) || file.size() <= offset)
                return;
            file.seek(offset);
            const QByteArray added = file.readAll();
            const qsizetype end = added.lastIndexOf('\n');
            if (end < 0)
                return;
            offset += end + 1;
            for (const QByteArray &line : added.left(end).split('\n')) {
                if (pageMs < 0 && line.contains("/Items\",") && line.contains("\"ParentId\":\"lib-movies\"")
                    && line.contains("\"Limit\""))
                    pageMs = at;
                if (posterMs < 0 && line.contains("/Images/Primary"))
                    posterMs = at;
            }
        }
    };
    Tail tail() const { return Tail{path, QFileInfo(path).size()}; }

    QString path;
    QList<QJsonObject> lines() const
    {
        QFile file(path);
        QList<QJsonObject> found;
        if (!file.open(QIODevice::ReadOnly))
            return found;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (const QJsonDocument doc = QJsonDocument::fromJson(line); doc.isObject())
                found << doc.object();
        return found;
    }
    bool waitFor(const std::function<bool(const QJsonObject &)> &match, qsizetype since = 0,
                 qint64 limitMs = 30000) const
    {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < limitMs) {
            const QList<QJsonObject> all = lines();
            for (qsizetype i = since; i < all.size(); ++i)
                if (match(all[i]))
                    return true;
            QThread::msleep(50);
        }
        return false;
    }
    // The pages of Movies asked since line `since`.
    int moviePages(qsizetype since) const
    {
        const QList<QJsonObject> all = lines();
        int pages = 0;
        for (qsizetype i = since; i < all.size(); ++i) {
            const QJsonObject query = all[i].value(QLatin1String("query")).toObject();
            pages += all[i].value(QLatin1String("path")).toString().endsWith(QLatin1String("/Items"))
                            && query.value(QLatin1String("ParentId")).toString() == QLatin1String("lib-movies")
                            && query.contains(QLatin1String("Limit"))
                    ? 1
                    : 0;
        }
        return pages;
    }
};

bool requestTo(const QJsonObject &line, const QString &pathEnd)
{
    return line.value(QLatin1String("event")).toString() == QLatin1String("request")
            && line.value(QLatin1String("path")).toString().endsWith(pathEnd);
}

QByteArray libraryJson()
{
    QByteArray films;
    for (int i = 0; i < kFilms; ++i) {
        films += QStringLiteral(R"(%1{"Id": "movie-%2", "Type": "Movie", "Name": "Film %2", "ProductionYear": %3, )"
                                R"("ImageTags": {"Primary": "p%2"}})")
                         .arg(i ? QStringLiteral(",") : QString())
                         .arg(i, 5, 10, QLatin1Char('0'))
                         .arg(1990 + i % 30)
                         .toUtf8();
    }
    return R"({"server": {"name": "Den", "id": "srv-bench", "user": "alice", "password": "wonderland",
               "userId": "user-bench", "token": "tok-bench"},
               "libraries": [{"Id": "lib-movies", "Name": "Movies", "CollectionType": "movies", "children": [)"
            + films + "]}]}";
}

// One program on the display: started, its window put at the screen's size.
class Program
{
public:
    Program(const Display &display, const QString &home, const QStringList &command) : m_display(display)
    {
        QDir().mkpath(home);
        m_process.setProcessEnvironment(environmentFor(display, home));
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.start(command.first(), command.mid(1));
        m_process.waitForStarted(10000);
    }
    ~Program()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(15000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    bool showWindow()
    {
        QElapsedTimer waited;
        waited.start();
        while (m_window.isEmpty() && waited.elapsed() < 30000) {
            m_window = xdotool(m_display,
                               {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                QString::number(m_process.processId())})
                               .split(u'\n', Qt::SkipEmptyParts)
                               .value(0);
            if (m_window.isEmpty())
                QThread::msleep(100);
        }
        if (m_window.isEmpty())
            return false;
        xdotool(m_display, {QStringLiteral("windowmove"), m_window, QStringLiteral("0"), QStringLiteral("0")});
        xdotool(m_display, {QStringLiteral("windowsize"), m_window, QString::number(kWidth), QString::number(kHeight)});
        return true;
    }
    double rssMb() const { return zorvan::bench::statusMb("VmRSS:", pid_t(m_process.processId())); }
    bool running() const { return m_process.state() == QProcess::Running; }

private:
    const Display &m_display;
    QProcess m_process;
    QString m_window;
};

void keys(const Display &display, const QStringList &names)
{
    xdotool(display, QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("120")} + names);
}

void typeText(const Display &display, const QString &text)
{
    xdotool(display, {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("40"), text});
}

struct Round
{
    double openMs = -1;
    double openPostersMs = -1;
    int openChanges = 0;
    double rssMb = 0;
    int pages = 0;
    double pageAskedMs = -1;
    double posterAskedMs = -1;
    double heldPostersMs = -1;
    double heldShareAt1s = 0;
};

// Down held for 1.5 s, then the screen until it is still.
void holdDown(const Display &display, Round &round)
{
    xdotool(display, {QStringLiteral("keydown"), QStringLiteral("Down")});
    QThread::msleep(1500);
    const QImage before = display.grab();
    QElapsedTimer clock;
    clock.start();
    xdotool(display, {QStringLiteral("keyup"), QStringLiteral("Down")});
    const Watch held = watchUntilStill(display, clock, before, 1500);
    round.heldPostersMs = double(held.postersInMs());
    round.heldShareAt1s = held.shareAt(1000);
}

void saveShot(const QString &dir, const QString &name, const QImage &image)
{
    if (!dir.isEmpty())
        image.save(dir + u'/' + name + QStringLiteral(".png"));
}

// A start that opens no library by itself, as after a sign-in: the home
// keeps each library's saved tab but not the library selected last.
void forgetSelectedLibrary(const QString &home)
{
    QFile file(home + QStringLiteral("/.config/zorvan/preferences.json"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    QJsonObject stored = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    for (const QString &key : stored.keys())
        if (key.endsWith(QLatin1String("_selected_library_key")))
            stored.remove(key);
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

struct Bench
{
    Display &display;
    QString fakeUrl;
    FakeLog fake;
    QString zorvan;
    QString bare;
    QString shots;
    QString templateHome;

    // Signs a new user in by keys and opens Movies' Browse tab once, so the
    // home it leaves opens Movies there.
    bool signIn()
    {
        Program program(display, templateHome, {zorvan});
        if (!program.showWindow())
            return false;
        xdotool(display, {QStringLiteral("mousemove"), QString::number(kWidth - 2), QString::number(kHeight - 2)});
        settle(display);
        keys(display,
             {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
        settle(display);
        typeText(display, fakeUrl);
        keys(display, {QStringLiteral("Return")});
        if (!fake.waitFor([](const QJsonObject &l) { return requestTo(l, QStringLiteral("/System/Info/Public")); }))
            return false;
        settle(display);
        typeText(display, QStringLiteral("alice"));
        keys(display, {QStringLiteral("Tab")});
        typeText(display, QStringLiteral("wonderland"));
        keys(display, {QStringLiteral("Return")});
        if (!fake.waitFor([](const QJsonObject &l) { return requestTo(l, QStringLiteral("Views")); }))
            return false;
        settle(display, 1000);
        saveShot(shots, QStringLiteral("signed-in"), display.grab());
        openMoviesFromHome();
        settle(display, 1000);
        keys(display, {QStringLiteral("Up"), QStringLiteral("Right")});
        settle(display, 1000);
        saveShot(shots, QStringLiteral("browse-tab"), display.grab());
        return true;
    }

    // Left into the rail, Down to Movies; Return is left to the caller.
    void railToMovies()
    {
        keys(display, {QStringLiteral("Left")});
        settle(display);
        keys(display, {QStringLiteral("Down"), QStringLiteral("Down")});
        settle(display);
    }
    void openMoviesFromHome()
    {
        railToMovies();
        keys(display, {QStringLiteral("Return")});
    }
    // The keys widen the rail and unfold its libraries up to Movies; the
    // pointer then rests on Movies (where the wide rail draws it at
    // 1920x1080), which keeps the rail wide. The click is left to the caller.
    void pointToMovies()
    {
        railToMovies();
        xdotool(display, {QStringLiteral("mousemove"), QStringLiteral("77"), QStringLiteral("143")});
        settle(display);
    }
    // The pointer leaves the window's content; Down gives the grid's first
    // card the focus when the keys have not reached it yet.
    void focusFirstCard()
    {
        xdotool(display, {QStringLiteral("mousemove"), QString::number(kWidth - 2), QString::number(kHeight - 2)});
        settle(display);
        keys(display, {QStringLiteral("Down")});
        settle(display);
    }

    // A click where the pointer rests, then the screen until it is still.
    Round openByClick(const Program &program, const QString &side, int n)
    {
        Round round;
        const qsizetype since = fake.lines().size();
        const QImage before = display.grab();
        QElapsedTimer clock;
        clock.start();
        FakeLog::Tail asked = fake.tail();
        xdotool(display, {QStringLiteral("click"), QStringLiteral("1")});
        const Watch open = watchUntilStill(display, clock, before, kStillMs, [&asked](qint64 at) { asked.read(at); });
        round.pageAskedMs = double(asked.pageMs);
        round.posterAskedMs = double(asked.posterMs);
        round.openMs = double(open.lastChangeMs);
        round.openPostersMs = double(open.postersInMs());
        round.openChanges = int(open.changes.size());
        round.rssMb = program.rssMb();
        round.pages = fake.moviePages(since);
        saveShot(shots, side + QStringLiteral("-open-%1").arg(n), open.still);
        return round;
    }

    std::optional<Round> zorvanRound(int n)
    {
        const QString home = QDir::tempPath() + QStringLiteral("/zorvan-grid-round");
        QDir(home).removeRecursively();
        QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-a"), templateHome, home});
        QDir(home + QStringLiteral("/.cache")).removeRecursively();
        forgetSelectedLibrary(home);
        const qsizetype started = fake.lines().size();
        Program program(display, home, {zorvan});
        if (!program.showWindow())
            return std::nullopt;
        xdotool(display, {QStringLiteral("mousemove"), QString::number(kWidth - 2), QString::number(kHeight - 2)});
        if (!fake.waitFor([](const QJsonObject &l) { return requestTo(l, QStringLiteral("Views")); }, started))
            return std::nullopt;
        settle(display, 1000);
        pointToMovies();
        Round round = openByClick(program, QStringLiteral("zorvan"), n);
        focusFirstCard();
        saveShot(shots, QStringLiteral("zorvan-focused-%1").arg(n), display.grab());
        holdDown(display, round);
        saveShot(shots, QStringLiteral("zorvan-held-%1").arg(n), display.grab());
        return program.running() ? std::optional<Round>(round) : std::nullopt;
    }

    std::optional<Round> bareRound(const QString &qml, int n)
    {
        const QString home = QDir::tempPath() + QStringLiteral("/zorvan-grid-bare");
        QDir(home).removeRecursively();
        Program program(display, home, {bare, qml, fakeUrl});
        if (!program.showWindow())
            return std::nullopt;
        settle(display, 1000);
        // Above the grid, where its (empty) view does not take the press.
        xdotool(display, {QStringLiteral("mousemove"), QStringLiteral("48"), QStringLiteral("75")});
        Round round = openByClick(program, QStringLiteral("bare"), n);
        holdDown(display, round);
        saveShot(shots, QStringLiteral("bare-held-%1").arg(n), display.grab());
        return program.running() ? std::optional<Round>(round) : std::nullopt;
    }
};

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <typename F>
double medianOf(const std::vector<Round> &rounds, F field)
{
    std::vector<double> values;
    for (const Round &round : rounds)
        values.push_back(double(field(round)));
    return median(values);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = std::max(1, args.value(1, QStringLiteral("3")).toInt());
    const QString zorvan = args.value(2, beside(QStringLiteral("zorvan")));
    const QString fakeServers = args.value(3, QStringLiteral(ZORVAN_SOURCE_DIR "/build/test/bin/zorvan_fake_servers"));
    const QString bare = args.value(4, beside(QStringLiteral("bare_quick_window")));
    const QString shots = args.value(5);
    for (const QString &needed :
         {zorvan, fakeServers, bare, QStringLiteral("/usr/bin/Xvfb"), QStringLiteral("/usr/bin/xdotool")}) {
        if (!QFile::exists(needed)) {
            std::printf("bench_library_grid_program: skipped (needs %s)\n", qPrintable(needed));
            return 0;
        }
    }
    if (!shots.isEmpty())
        QDir().mkpath(shots);
    QTemporaryDir work;
    Display display;
    if (!work.isValid() || !display.start()) {
        std::printf("bench_library_grid_program: skipped (Xvfb did not start)\n");
        return 0;
    }
    QFile library(work.filePath(QStringLiteral("library.json")));
    QFile grid(work.filePath(QStringLiteral("grid.qml")));
    if (!library.open(QIODevice::WriteOnly) || library.write(libraryJson()) < 0 || !grid.open(QIODevice::WriteOnly)
        || grid.write(kBareGrid) < 0)
        return 1;
    library.close();
    grid.close();
    QDir().mkpath(work.filePath(QStringLiteral("media")));
    QProcess fake;
    fake.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    fake.start(fakeServers,
               {QStringLiteral("--library"), library.fileName(), QStringLiteral("--media"),
                work.filePath(QStringLiteral("media")), QStringLiteral("--log"),
                work.filePath(QStringLiteral("fake.jsonl"))});
    Bench bench{display,
                {},
                FakeLog{work.filePath(QStringLiteral("fake.jsonl"))},
                zorvan,
                bare,
                shots,
                work.filePath(QStringLiteral("home"))};
    bench.fake.waitFor([&](const QJsonObject &line) {
        if (line.value(QLatin1String("event")).toString() != QLatin1String("listening"))
            return false;
        bench.fakeUrl = line.value(QLatin1String("url")).toString();
        return true;
    });
    if (bench.fakeUrl.isEmpty()) {
        std::printf("bench_library_grid_program: the fake server did not start\n");
        return 1;
    }
    if (!bench.signIn()) {
        std::printf("bench_library_grid_program: the sign-in did not reach the main screen\n");
        return 1;
    }
    std::vector<Round> ours, theirs;
    for (int n = 0; n < rounds; ++n) {
        if (std::optional<Round> round = bench.zorvanRound(n))
            ours.push_back(*round);
        if (std::optional<Round> round = bench.bareRound(grid.fileName(), n))
            theirs.push_back(*round);
    }
    fake.terminate();
    fake.waitForFinished(5000);
    std::printf("%-34s %12s %12s %8s\n", "median of rounds", "zorvan", "bare grid", "ratio");
    auto row = [&](const char *name, auto field) {
        const double z = medianOf(ours, field), b = medianOf(theirs, field);
        std::printf("%-34s %12.1f %12.1f %8.2f\n", name, z, b, b > 0 ? z / b : 0.0);
    };
    row("open: screen still (ms)", [](const Round &r) { return r.openMs; });
    row("open: every poster shown (ms)", [](const Round &r) { return r.openPostersMs; });
    row("open: screen changes", [](const Round &r) { return r.openChanges; });
    row("open: RSS (MB)", [](const Round &r) { return r.rssMb; });
    row("open: Movies lists asked", [](const Round &r) { return r.pages; });
    row("open: first page asked at (ms)", [](const Round &r) { return r.pageAskedMs; });
    row("open: first poster asked at (ms)", [](const Round &r) { return r.posterAskedMs; });
    row("held Down: every poster (ms)", [](const Round &r) { return r.heldPostersMs; });
    row("held Down: share shown at 1 s", [](const Round &r) { return r.heldShareAt1s; });
    std::printf("rounds: zorvan %zu of %d, bare %zu of %d\n", ours.size(), rounds, theirs.size(), rounds);
    for (size_t i = 0; i < std::max(ours.size(), theirs.size()); ++i) {
        const Round z = i < ours.size() ? ours[i] : Round{}, b = i < theirs.size() ? theirs[i] : Round{};
        std::printf("round %zu: open %.0f/%.0f ms, posters %.0f/%.0f ms, changes %d/%d, held posters %.0f/%.0f ms\n", i,
                    z.openMs, b.openMs, z.openPostersMs, b.openPostersMs, z.openChanges, b.openChanges, z.heldPostersMs,
                    b.heldPostersMs);
    }
    const double heldZ = medianOf(ours, [](const Round &r) { return r.heldPostersMs; });
    const double heldB = medianOf(theirs, [](const Round &r) { return r.heldPostersMs; });
    const double openRatio = medianOf(ours, [](const Round &r) { return r.openMs; })
            / std::max(1.0, medianOf(theirs, [](const Round &r) { return r.openMs; }));
    const double rssRatio = medianOf(ours, [](const Round &r) { return r.rssMb; })
            / std::max(1.0, medianOf(theirs, [](const Round &r) { return r.rssMb; }));
    std::printf("targets: posters after release <= bare + 100 ms: %s; open <= 1.5x: %s; RSS <= 1.4x: %s\n",
                heldZ >= 0 && heldB >= 0 && heldZ <= heldB + 100 ? "met" : "missed",
                openRatio > 0 && openRatio <= 1.5 ? "met" : "missed",
                rssRatio > 0 && rssRatio <= 1.4 ? "met" : "missed");
    return 0;
}
