/*
 * Checks how channel logos are fetched, cached on disk and in memory, decoded and shown in tiles.
 * A load looks in memory, then in the cache folder, then asks the server, and the tests tell these
 * apart by counting the requests a local fake server received. Files are planted in the cache
 * folder with chosen contents and ages to steer a load down one path. The tile tests reuse the
 * same loader through a QML engine, so a logo loaded directly in C++ is also at hand for a tile.
 */
#include "app/iptv/ui/widgets/channel_art.h"
#include "app/iptv/ui/widgets/logo_loader.h"

#include "app/utils/qml_singletons.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/temp_data_root.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QJSValue>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::runTask;
using test::ScriptedResponse;
using test::spinUntil;

// One solid colour makes the derived tint predictable, and differing sizes let a test tell which
// picture was shown.
QByteArray pngOf(QSize size, QColor color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

ScriptedResponse pngAnswer(QByteArray bytes)
{
    ScriptedResponse response = ScriptedResponse::text(std::move(bytes));
    response.header("Content-Type", "image/png");
    return response;
}

// Plants a file whose modification time lies ageMs in the past; without an age it counts as just
// written. It returns void because ASSERT_TRUE needs that, and a failed open ends only this
// helper, not the calling test.
void writeFile(const QString &path, const QByteArray &bytes, std::optional<qint64> ageMs = std::nullopt)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.flush(); // a later write would set the time again
    if (ageMs)
        file.setFileTime(QDateTime::currentDateTimeUtc().addMSecs(-*ageMs), QFileDevice::FileModificationTime);
}

// A file that cannot be opened reads as empty, so comparing it with a real picture fails cleanly.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Member order matters: root is built first because the loader's initialiser takes its cache
// directory from it, and the loader is destroyed before the server and the folder.
class LogoLoaderTest : public ::testing::Test
{
protected:
    QString address(const QString &path) const { return server.url(path).toString(); }
    // Repeats the loader's own folder name and file naming, so tests can plant or inspect the very
    // file that a load of this address uses.
    QString cacheFile(const QString &url) const
    {
        return root.paths().cacheDir() + u"/iptv_logos/"_s + LogoFiles::fileName(url);
    }
    SharedLogoArt load(const QString &url) { return runTask(loader.load(url)); }

    test::TempDataRoot root;
    FakeHttpServer server;
    LogoLoader loader{root.paths().cacheDir()};
};

TEST_F(LogoLoaderTest, RedLogoIsCachedWithItsColours)
{
    const QByteArray red = pngOf(QSize(64, 64), Qt::red);
    server.on("GET", u"/red.png"_s, pngAnswer(red));
    const QString url = address(u"/red.png"_s);

    const SharedLogoArt art = load(url);
    ASSERT_TRUE(art);
    EXPECT_EQ(art->image.size(), QSize(64, 64));
    // Pure red is not used as it is: its red channel of 255 becomes 0xE6 (230) in the tint and
    // 0x3D (61) in the plate, both fully opaque.
    EXPECT_EQ(art->tint, 0xFFE60000u);
    EXPECT_EQ(art->plate, 0xFF3D0000u);
    ASSERT_EQ(server.requests().size(), 1);
    EXPECT_EQ(server.requests()[0].header("User-Agent"), QByteArray("Zorvan/1.0 (Windows)"));
    EXPECT_EQ(LogoFiles::fileName(url).size(), 40);
    // The disk copy is the body as received, not a picture encoded anew.
    EXPECT_EQ(fileBytes(cacheFile(url)), red);
    EXPECT_EQ(loader.cached(url), art);
    // Served from memory, nothing fetched again.
    EXPECT_EQ(load(url), art);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(LogoLoaderTest, LogosDecodeSmallForDisplayAndColours)
{
    struct Case
    {
        QSize natural;
        QSize display;
        QSize colours;
    };
    // The longer side is cut to 256 for display and 64 for colours, and the shape is kept.
    // 1000x250 gives 256x64 and 64x16. 100x40 is not enlarged for display, and its 25.6 rounds to
    // 26 for colours. For 40x3000 the width works out at 3.4 and 0.85, giving 3 and 1, so a thin
    // logo does not shrink to nothing.
    const Case cases[] = {
            {QSize(100, 40), QSize(100, 40), QSize(64, 26)},
            {QSize(1000, 250), QSize(256, 64), QSize(64, 16)},
            {QSize(40, 3000), QSize(3, 256), QSize(1, 64)},
    };
    for (const Case &c : cases) {
        const QByteArray bytes = pngOf(c.natural, Qt::blue);
        EXPECT_EQ(LogoLoader::decode(bytes, LogoLoader::displaySide).size(), c.display) << c.natural.width();
        EXPECT_EQ(LogoLoader::decode(bytes, LogoLoader::colourSide).size(), c.colours) << c.natural.width();
        const std::optional<LogoArt> art = LogoLoader::artOf(bytes);
        ASSERT_TRUE(art);
        EXPECT_EQ(art->image.size(), c.display);
    }
    EXPECT_FALSE(LogoLoader::artOf(QByteArray("not a picture")));
}

TEST_F(LogoLoaderTest, BodiesUpToTwoMebibytesAreCached)
{
    // A PNG padded at its end: decoders stop at its last chunk.
    const QByteArray picture = pngOf(QSize(8, 8), Qt::green);
    // The padding fills the body to exactly maxBytes, 2,097,152, and the second address serves one
    // byte more, so the two answers sit on either side of the limit.
    const QByteArray exact = picture + QByteArray(LogoFiles::maxBytes - picture.size(), '\0');
    server.on("GET", u"/exact.png"_s, pngAnswer(exact));
    server.on("GET", u"/over.png"_s, pngAnswer(exact + 'x'));
    // A separate LogoFiles on the folder the loader uses, so cacheFile() names its files too.
    // Calling it directly tests the size limit without decoding.
    auto files = std::make_shared<LogoFiles>(root.paths().cacheDir() + u"/iptv_logos"_s);

    const QString exactUrl = address(u"/exact.png"_s);
    const std::optional<LogoFiles::Fetched> fetched = runTask(LogoFiles::bytes(files, exactUrl));
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->bytes.size(), 2'097'152);
    EXPECT_EQ(fetched->file, cacheFile(exactUrl));
    EXPECT_EQ(QFileInfo(cacheFile(exactUrl)).size(), 2'097'152);

    const QString overUrl = address(u"/over.png"_s);
    EXPECT_FALSE(runTask(LogoFiles::bytes(files, overUrl)));
    EXPECT_FALSE(QFileInfo::exists(cacheFile(overUrl)));
    // Only whole files stand in the folder.
    EXPECT_EQ(QDir(files->folder()).entryList(QDir::Files), QStringList{LogoFiles::fileName(exactUrl)});
}

TEST_F(LogoLoaderTest, CachedFilesServeForThirtyDays)
{
    const QByteArray onDisk = pngOf(QSize(16, 16), Qt::blue);
    const QByteArray fresh = pngOf(QSize(20, 10), Qt::yellow);
    constexpr qint64 day = 24LL * 60 * 60 * 1000;
    struct Case
    {
        const char *path;
        qint64 ageMs;
        bool served; // the server answers
        qsizetype requests;
        std::optional<QSize> shown;
    };
    // At 29 days the file is used and no request goes out. The load runs slightly after the file
    // is stamped, so 30 days is at or just past the limit and the server is asked. If that fetch
    // fails, the expired picture is not shown as a fallback.
    const Case cases[] = {
            {"/young.png", 29 * day, true, 0, QSize(16, 16)},
            {"/old.png", 30 * day, true, 1, QSize(20, 10)},
            {"/old-and-gone.png", 30 * day, false, 1, std::nullopt},
    };
    for (const Case &c : cases) {
        const QString path = QString::fromLatin1(c.path);
        if (c.served)
            server.on("GET", path, pngAnswer(fresh));
        const QString url = address(path);
        writeFile(cacheFile(url), onDisk, c.ageMs);
        const SharedLogoArt art = load(url);
        // Requests are counted by path because the server's list keeps growing across the cases.
        EXPECT_EQ(server.requestsTo(path).size(), c.requests) << c.path;
        EXPECT_EQ(art ? std::optional<QSize>(art->image.size()) : std::nullopt, c.shown) << c.path;
        if (c.served && c.requests > 0)
            EXPECT_EQ(fileBytes(cacheFile(url)), fresh) << c.path;
    }
}

TEST_F(LogoLoaderTest, LoadsOfOneAddressShareOneDownload)
{
    // The delayed answer keeps the first download open while the second load starts. QCoro tasks
    // begin running when called, so both are under way before runTask waits for either.
    server.on("GET", u"/shared.png"_s, pngAnswer(pngOf(QSize(32, 32), Qt::red)).after(50));
    const QString url = address(u"/shared.png"_s);
    QCoro::Task<SharedLogoArt> first = loader.load(url);
    QCoro::Task<SharedLogoArt> second = loader.load(url);
    const SharedLogoArt a = runTask(std::move(first));
    const SharedLogoArt b = runTask(std::move(second));
    ASSERT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(server.requests().size(), 1);
}

TEST_F(LogoLoaderTest, AFileThatDoesNotDecodeIsFetchedAgain)
{
    server.on("GET", u"/logo.png"_s, pngAnswer(pngOf(QSize(10, 10), Qt::red)));
    const QString url = address(u"/logo.png"_s);
    writeFile(cacheFile(url), QByteArray("truncated"));

    // The planted file is fresh, so this load trusts it and sends no request. Decoding fails,
    // which gives no logo and deletes the file; the next load then finds nothing on disk and
    // downloads.
    EXPECT_FALSE(load(url));
    EXPECT_EQ(server.requests().size(), 0);
    EXPECT_FALSE(QFileInfo::exists(cacheFile(url)));

    const SharedLogoArt art = load(url);
    ASSERT_TRUE(art);
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_TRUE(QFileInfo::exists(cacheFile(url)));
}

TEST_F(LogoLoaderTest, AddressesThatAreNotFetchedAndFailedAnswersGiveNoLogo)
{
    server.on("GET", u"/missing.png"_s, ScriptedResponse::withStatus(404));
    server.on("GET", u"/garbage.png"_s, ScriptedResponse::text("<html>no</html>"));
    const QString port = QString::number(server.port());
    // One example for each reason to refuse: a scheme other than HTTP, two relative addresses, an
    // HTTP address without a host, and an empty string. The request count below shows that none
    // reached the server.
    const QString unfetchable[] = {u"ftp://127.0.0.1:"_s + port + u"/a.png"_s, u"/a.png"_s, u"logo.png"_s,
                                   u"http:///a.png"_s, QString()};
    for (const QString &url : unfetchable) {
        EXPECT_FALSE(LogoFiles::isFetchable(url)) << url.toStdString();
        EXPECT_FALSE(load(url)) << url.toStdString();
    }
    EXPECT_EQ(server.requests().size(), 0);

    EXPECT_FALSE(load(address(u"/missing.png"_s)));
    EXPECT_FALSE(QFileInfo::exists(cacheFile(address(u"/missing.png"_s))));
    // The request itself gets an answer here, but the body does not decode, so neither a logo nor
    // a file may remain.
    EXPECT_FALSE(load(address(u"/garbage.png"_s)));
    EXPECT_FALSE(QFileInfo::exists(cacheFile(address(u"/garbage.png"_s))))
            << "an answer that is no picture is not kept";
    // A failure is not remembered: the next load asks again.
    EXPECT_FALSE(load(address(u"/missing.png"_s)));
    EXPECT_EQ(server.requestsTo(u"/missing.png"_s).size(), 2);
}

TEST_F(LogoLoaderTest, MemoryKeepsTheMostRecentlyUsedLogos)
{
    const QByteArray tiny = pngOf(QSize(2, 2), Qt::red);
    // The .invalid domain is reserved and does not resolve, so these loads can succeed only from
    // the planted files.
    const auto url = [](int i) { return u"http://logos.invalid/%1.png"_s.arg(i); };
    // Runs up to and including memoryCapacity, one file more than memory holds, because the last
    // one is needed to force an eviction.
    for (int i = 0; i <= LogoLoader::memoryCapacity; ++i)
        writeFile(cacheFile(url(i)), tiny);
    for (int i = 0; i < LogoLoader::memoryCapacity; ++i)
        ASSERT_TRUE(load(url(i))) << i;
    // Used again, the first one is the most recent: the 513th evicts the second.
    EXPECT_TRUE(loader.cached(url(0)));
    ASSERT_TRUE(load(url(LogoLoader::memoryCapacity)));
    EXPECT_EQ(loader.memoryCount(), LogoLoader::memoryCapacity);
    EXPECT_TRUE(loader.cached(url(0)));
    EXPECT_FALSE(loader.cached(url(1)));
    EXPECT_TRUE(loader.cached(url(2)));
}

// The tile over a loader provided to its engine.
class ChannelArtTest : public LogoLoaderTest
{
protected:
    // The loader has to be provided before any tile is created. The engine belongs to the derived
    // fixture, so it is destroyed before the loader it was given.
    void SetUp() override
    {
        engine.addImportPath(u"qrc:/"_s);
        QmlSingletons::provide(engine, loader);
    }

    // Builds a ChannelArt of the given size and hands its ownership to the caller. It returns null
    // after recording a failure if the QML cannot be created.
    std::unique_ptr<QQuickItem> tile(const QString &name, const QString &logoUrl, QSize size = QSize(160, 90))
    {
        QQmlComponent component(&engine);
        component.setData(QStringLiteral("import Zorvan\nChannelArt { width: %1; height: %2 }\n")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .toUtf8(),
                          QUrl(u"qrc:/test/tile.qml"_s));
        // Creation is split in two so that name and logoUrl are already set when the component
        // completes. With a plain create() the tile would first complete without them and then see
        // two changes.
        std::unique_ptr<QObject> made(component.beginCreate(engine.rootContext()));
        EXPECT_TRUE(made) << component.errorString().toStdString();
        if (!made)
            return nullptr;
        made->setProperty("name", name);
        made->setProperty("logoUrl", logoUrl);
        component.completeCreate();
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem *>(made.release()));
    }

    static ChannelArtLogo *logoOf(QQuickItem *tile) { return tile->findChild<ChannelArtLogo *>(u"channelArtLogo"_s); }

    QQmlEngine engine;
};

TEST_F(ChannelArtTest, TilesShowTheLogoOrTheNameAndReportTheirColour)
{
    server.on("GET", u"/red.png"_s, pngAnswer(pngOf(QSize(64, 64), Qt::red)));
    struct Case
    {
        const char *name;
        QString logoUrl;
        bool showsLogo;
        QRgb color;
    };
    // The first three rows have no usable logo and fall back to the colour derived from the name.
    // Spaces and a no-break space around "abc" give the same colour as "abc" alone, so they do not
    // count. The last row reports the logo's tint, the same 0xE60000 as in the loader test.
    const Case cases[] = {
            {"  abc\u00A0", QString(), false, 0xFF2A7952},
            {"abc", u"ftp://127.0.0.1/a.png"_s, false, 0xFF2A7952},
            {"abc", address(u"/missing.png"_s), false, 0xFF2A7952},
            {"abc", address(u"/red.png"_s), true, 0xFFE60000},
    };
    for (const Case &c : cases) {
        std::unique_ptr<QQuickItem> item = tile(QString::fromUtf8(c.name), c.logoUrl);
        ASSERT_TRUE(item);
        ChannelArtLogo *logo = logoOf(item.get());
        ASSERT_TRUE(logo);
        // The spy is attached after the tile has completed, so it catches the report only because
        // that comes later, from the event loop.
        QSignalSpy reported(item.get(), SIGNAL(colorReported(QColor)));
        ASSERT_TRUE(spinUntil([&] { return reported.size() > 0; })) << c.name;
        EXPECT_EQ(reported.size(), 1);
        EXPECT_EQ(reported[0][0].value<QColor>().rgba(), c.color) << c.logoUrl.toStdString();
        EXPECT_EQ(logo->showsLogo(), c.showsLogo);
        EXPECT_EQ(logo->showsName(), !c.showsLogo);
        EXPECT_EQ(item->property("tileColor").value<QColor>().rgba(), c.color);
    }
    EXPECT_EQ(presetTileColor(Channel{.name = u"abc"_s}).rgba(), 0xFF2A7952u);
}

// A name never breaks inside a word: in the smallest tiles (40x40, 56x56) a
// word wider than the tile ("Nickelodeonextra", "Sports") elides the name on
// one line instead.
TEST_F(ChannelArtTest, ANameWrapsOnlyBetweenWordsOrElides)
{
    const QString names[] = {u"Channel 3"_s, u"Nickelodeonextra"_s, u"Sky Sports Main Event Ultra HD"_s};
    const QSize sizes[] = {{160, 90}, {110, 62}, {72, 40}, {56, 56}, {40, 40}};
    // Pairs each name with every size, so each name meets both roomy and cramped tiles; the trace
    // names the pair in a failure.
    for (const QSize &size : sizes) {
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString() + " in " + std::to_string(size.width()) + "x"
                         + std::to_string(size.height()));
            std::unique_ptr<QQuickItem> item = tile(name, QString(), size);
            ASSERT_TRUE(item);
            // The name appears only once the tile has settled on having no logo, so the layout is
            // not measured before that.
            ASSERT_TRUE(spinUntil([&] { return logoOf(item.get())->showsName(); }));
            test::drainEvents();
            auto *wrapped = item->findChild<QQuickItem *>(u"channelArtName"_s);
            auto *elided = item->findChild<QQuickItem *>(u"channelArtNameElided"_s);
            ASSERT_TRUE(wrapped);
            // The tile holds two text items for the name, and exactly which one is visible depends
            // on the fit. The checks below the continue apply to the wrapped one alone.
            if (!wrapped->isVisible()) {
                // One line, cut with an ellipsis: never a word broken onto the next line.
                ASSERT_TRUE(elided && elided->isVisible());
                EXPECT_EQ(elided->property("lineCount").toInt(), 1);
                continue;
            }
            // Every word fits its line at the size drawn, so none was broken.
            QFont font = wrapped->property("font").value<QFont>();
            const QVariant info = wrapped->property("fontInfo");
            // The font property holds the requested size, while fontInfo gives the size resolved
            // after fitting, so words must be measured with the latter. A value that cannot be
            // read becomes 0, which the next assertion catches.
            const int drawn = info.value<QJSValue>().property(u"pixelSize"_s).toInt();
            ASSERT_GT(drawn, 0);
            font.setPixelSize(drawn);
            const QFontMetricsF metrics(font);
            // Measures each word alone against the full width; the extra 0.5 allows for rounding
            // in the text metrics.
            for (const QString &word : name.split(u' '))
                EXPECT_LE(metrics.horizontalAdvance(word), wrapped->width() + 0.5) << word.toStdString();
            EXPECT_LE(wrapped->property("lineCount").toInt(), 2);
        }
    }
}

TEST_F(ChannelArtTest, ATileKeepsTheLogoOfTheChannelItShowsNow)
{
    // The delay keeps the red logo in flight while the tile is switched to blue. Blue is loaded
    // beforehand, so it is already in memory.
    server.on("GET", u"/slow.png"_s, pngAnswer(pngOf(QSize(64, 64), Qt::red)).after(100));
    server.on("GET", u"/blue.png"_s, pngAnswer(pngOf(QSize(64, 64), Qt::blue)));
    const QString blue = address(u"/blue.png"_s);
    const SharedLogoArt cachedBlue = load(blue);
    ASSERT_TRUE(cachedBlue);

    std::unique_ptr<QQuickItem> item = tile(u"abc"_s, address(u"/slow.png"_s));
    ChannelArtLogo *logo = logoOf(item.get());
    ASSERT_TRUE(logo);
    EXPECT_FALSE(logo->showsLogo());
    EXPECT_FALSE(logo->showsName()); // still loading: the tile colour alone
    item->setProperty("logoUrl", blue);
    // Checked without running the event loop: a logo held in memory must reach the tile as soon as
    // its address is set.
    EXPECT_EQ(logo->art(), cachedBlue);

    // The first load still ends and enters memory, but the tile keeps blue.
    ASSERT_TRUE(spinUntil([&] { return bool(loader.cached(address(u"/slow.png"_s))); }));
    // The red logo can be in memory before the tile's own waiting code has run. Draining the
    // events gives a late result the chance to replace blue before the final check.
    test::drainEvents();
    EXPECT_EQ(logo->art(), cachedBlue);
}

} // namespace
} // namespace zorvan
