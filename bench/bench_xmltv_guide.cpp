// Reading XMLTV guides.
//
// Seeded guides of 50 MB and 200 MB (and 1 GB with ZORVAN_BENCH_XMLTV_1GB=1)
// are generated into a temporary folder when the program starts, each plain
// and gzip-compressed, in two flavours: "strict", clean UTF-8 with the
// predefined references only, and "rough", as guides in the wild come:
// Windows-1252 bytes in a file that declares UTF-8 and "&nbsp;".
//
// On the strict files our XmltvParser is timed against libxml2's
// xmlTextReader reading every element, attribute and text of the same file
// (target: ours within 1.5 times its time), with QXmlStreamReader's time
// beside them; the programme counts must be equal. The rough files only we
// read: libxml2 and QXmlStreamReader stop at their first Windows-1252 byte
// or "&nbsp;". Every reading runs in a process of its own, so that its wall
// time and its peak resident memory are its own; each figure is the best of
// three. "base_rss_mb" is the peak of a child that reads nothing, the part of
// every figure that is this program's own. In a sanitized build the children
// run without the sanitizer's quarantine of freed memory
// (countLiveMemoryInChildren).
//
// BM_GuideBuild measures the engine's full refresh of an M3U playlist whose
// header names a rough guide of that size (gzip-compressed, starting two
// hours back): zorvan_iptv_engine downloads both from a loopback server,
// reads the guide, matches its channels and writes the programmes of its
// window. Its peak memory should not follow the guide's size: at 1 GB the
// target is within 1.2 times the peak at 50 MB ("rss_ratio_to_50mb").
//
// Run one size at a time on a shared machine:
//   nice ./bench_xmltv_guide --benchmark_filter=/50
// (the guide build at 50 MB and 1 GB, for their ratio:
//   ZORVAN_BENCH_XMLTV_1GB=1 nice ./bench_xmltv_guide --benchmark_filter="BM_GuideBuild/(50|1024)")

#include "app/iptv/core/xmltv/xmltv_parser.h"
#include "bench/bench_support.h"
#include "bench/file_server.h"
#include "bench/program_run.h"
#include "tools/file_content.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace zorvan;

constexpr qint64 kMegabyte = 1024 * 1024;
constexpr int kChannels = 2000;
constexpr int kRuns = 3;

enum class Flavour { strict, rough };

struct GuideFiles
{
    QString plain;
    QString gzip;
    qint64 plainBytes = 0;
    qint64 gzipBytes = 0;
    qint64 programmes = 0;
};

// Writes the same bytes to a plain file and through deflate to a .gz file.
class GuideWriter
{
public:
    GuideWriter(const QString &plain, const QString &gzip)
        : m_plain(std::fopen(QFile::encodeName(plain).constData(), "wb")),
          m_gzip(std::fopen(QFile::encodeName(gzip).constData(), "wb"))
    {
        deflateInit2(&m_stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        m_buffer.reserve(kBufferBytes + 4096);
    }
    ~GuideWriter()
    {
        flush(true);
        deflateEnd(&m_stream);
        std::fclose(m_plain);
        std::fclose(m_gzip);
    }
    GuideWriter(const GuideWriter &) = delete;
    GuideWriter &operator=(const GuideWriter &) = delete;

    void write(const char *text) { write(text, std::strlen(text)); }
    void write(const std::string &text) { write(text.data(), text.size()); }
    void write(const char *data, size_t size)
    {
        m_buffer.append(data, size);
        m_written += qint64(size);
        if (m_buffer.size() >= kBufferBytes)
            flush(false);
    }
    qint64 written() const { return m_written; }

private:
    static constexpr size_t kBufferBytes = 1 << 20;

    void flush(bool finish)
    {
        std::fwrite(m_buffer.data(), 1, m_buffer.size(), m_plain);
        m_stream.next_in = reinterpret_cast<Bytef *>(m_buffer.data());
        m_stream.avail_in = uInt(m_buffer.size());
        std::array<char, 1 << 16> out;
        int status = Z_OK;
        do {
            m_stream.next_out = reinterpret_cast<Bytef *>(out.data());
            m_stream.avail_out = uInt(out.size());
            status = deflate(&m_stream, finish ? Z_FINISH : Z_NO_FLUSH);
            std::fwrite(out.data(), 1, out.size() - m_stream.avail_out, m_gzip);
        } while (m_stream.avail_out == 0 || (finish && status != Z_STREAM_END));
        m_buffer.clear();
    }

    std::FILE *m_plain;
    std::FILE *m_gzip;
    z_stream m_stream{};
    std::string m_buffer;
    qint64 m_written = 0;
};

// 2024-03-01 00:00 UTC in minutes since the epoch: where the readers' guides start.
constexpr qint64 kMarch2024Minutes = 1709251200 / 60;

// The XMLTV date-time (UTC) of minutes since the epoch.
std::string xmltvTime(qint64 minutes)
{
    // The civil date of a day number (days since 1970-01-01), proleptic Gregorian.
    const qint64 z = minutes / 1440 + 719468;
    const qint64 era = z / 146097;
    const qint64 dayOfEra = z - era * 146097;
    const qint64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const qint64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const qint64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const qint64 day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    const qint64 month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    const qint64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
    char text[32];
    std::snprintf(text, sizeof text, "%04lld%02lld%02lld%02d%02d00 +0000", year, month, day, int(minutes % 1440 / 60),
                  int(minutes % 60));
    return text;
}

// A seeded guide of about `bytes` bytes: the channels, then half-hour
// programmes channel after channel in time order, as grabbers write them,
// from `startMinutes` (since the epoch) on.
qint64 writeGuide(GuideWriter &out, qint64 bytes, Flavour flavour, quint64 seed,
                  qint64 startMinutes = kMarch2024Minutes)
{
    static constexpr std::array<const char *, 24> kWords = {
            "news",   "weather", "live",    "match", "final",  "season",  "story", "family",
            "city",   "island",  "kitchen", "night", "garden", "mystery", "world", "music",
            "travel", "history", "science", "road",  "winter", "summer",  "house", "river"};
    // Accented words: UTF-8 in the strict guide, Windows-1252 in the rough one.
    static constexpr std::array<const char *, 4> kUtf8 = {"caf\xC3\xA9",
                                                          "\xE2\x82\xAC"
                                                          "5",
                                                          "na\xC3\xAFve", "it\xE2\x80\x99s"};
    static constexpr std::array<const char *, 4> kWindows1252 = {"caf\xE9",
                                                                 "\x80"
                                                                 "5",
                                                                 "na\xEFve", "it\x92s"};
    std::mt19937_64 random(seed);
    const auto words = [&](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            if (i > 0)
                text += ' ';
            const quint64 pick = random() % 64;
            if (pick < kWords.size())
                text += kWords[pick];
            else if (pick < 28)
                text += (flavour == Flavour::strict ? kUtf8 : kWindows1252)[pick - kWords.size()];
            else if (pick < 30)
                text += flavour == Flavour::strict ? "&amp;" : "&nbsp;";
            else
                text += kWords[pick % kWords.size()];
        }
        return text;
    };

    out.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE tv SYSTEM \"xmltv.dtd\">\n"
              "<tv generator-info-name=\"zorvan-bench\">\n");
    for (int c = 0; c < kChannels; ++c) {
        out.write("  <channel id=\"ch" + std::to_string(c) + ".tv\">\n    <display-name lang=\"en\">" + words(2) + " "
                  + std::to_string(c) + "</display-name>\n    <icon src=\"http://logos.example/" + std::to_string(c)
                  + ".png\"/>\n  </channel>\n");
    }
    qint64 programmes = 0;
    for (qint64 slot = 0; out.written() < bytes; ++slot) {
        for (int c = 0; c < kChannels && out.written() < bytes; ++c) {
            const qint64 start = startMinutes + slot * 30;
            out.write("  <programme start=\"" + xmltvTime(start) + "\" stop=\"" + xmltvTime(start + 30)
                      + "\" channel=\"ch" + std::to_string(c) + ".tv\">\n    <title lang=\"en\">" + words(3)
                      + "</title>\n    <sub-title lang=\"en\">" + words(4) + "</sub-title>\n    <desc lang=\"en\">"
                      + words(40 + int(random() % 30)) + "</desc>\n    <category lang=\"en\">" + words(1)
                      + "</category>\n    <episode-num system=\"xmltv_ns\">" + std::to_string(slot % 10) + "."
                      + std::to_string(c % 20) + ".</episode-num>\n  </programme>\n");
            ++programmes;
        }
    }
    out.write("</tv>\n");
    return programmes;
}

// One reading: what a child process measured and its peak memory.
struct Reading
{
    qint64 programmes = -1; // -1: the reader failed
    double seconds = 0;
    double peakRssMb = 0;
};

// Runs `read` (answering the programmes it saw) in a child process.
Reading inChild(const std::function<qint64()> &read)
{
    int channel[2];
    if (pipe(channel) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(channel[0]);
        QElapsedTimer timer;
        timer.start();
        qint64 programmes = -1;
        try {
            programmes = read();
        } catch (...) {
            programmes = -1;
        }
        const double result[2] = {double(programmes), double(timer.nsecsElapsed()) / 1e9};
        [[maybe_unused]] const ssize_t sent = ::write(channel[1], result, sizeof result);
        _exit(0);
    }
    close(channel[1]);
    double result[2] = {-1, 0};
    [[maybe_unused]] const ssize_t got = ::read(channel[0], result, sizeof result);
    close(channel[0]);
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    return {qint64(result[0]), result[1], double(usage.ru_maxrss) / 1024.0};
}

// The best of kRuns readings: the shortest time and the lowest peak.
Reading best(const std::function<qint64()> &read)
{
    Reading result;
    result.seconds = std::numeric_limits<double>::max();
    result.peakRssMb = std::numeric_limits<double>::max();
    for (int run = 0; run < kRuns; ++run) {
        const Reading reading = inChild(read);
        if (reading.programmes < 0)
            return reading;
        result.programmes = reading.programmes;
        result.seconds = std::min(result.seconds, reading.seconds);
        result.peakRssMb = std::min(result.peakRssMb, reading.peakRssMb);
    }
    return result;
}

qint64 readOurs(const QString &path)
{
    qint64 programmes = 0;
    XmltvParser parser(
            std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2, 0,
            [](const XmltvChannel &) {}, [&programmes](const XmltvProgramme &) { ++programmes; });
    tools::FileContent::read(path, tools::FileContent::kBlockBytes,
                             [&parser](QByteArrayView chunk) { parser.add(chunk); });
    parser.close();
    return programmes;
}

// Every element with its name and attributes, and every text, as libxml2's
// reader gives them.
qint64 readLibxml2(const QString &path)
{
    xmlTextReaderPtr reader = xmlReaderForFile(QFile::encodeName(path).constData(), nullptr, XML_PARSE_NONET);
    if (!reader)
        return -1;
    qint64 programmes = 0;
    size_t seen = 0;
    int status = 0;
    while ((status = xmlTextReaderRead(reader)) == 1) {
        switch (xmlTextReaderNodeType(reader)) {
        case XML_READER_TYPE_ELEMENT: {
            const xmlChar *name = xmlTextReaderConstName(reader);
            if (std::strcmp(reinterpret_cast<const char *>(name), "programme") == 0)
                ++programmes;
            while (xmlTextReaderMoveToNextAttribute(reader) == 1)
                seen += std::strlen(reinterpret_cast<const char *>(xmlTextReaderConstValue(reader)));
            break;
        }
        case XML_READER_TYPE_TEXT:
        case XML_READER_TYPE_CDATA:
        case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
            seen += std::strlen(reinterpret_cast<const char *>(xmlTextReaderConstValue(reader)));
            break;
        default:
            break;
        }
    }
    xmlFreeTextReader(reader);
    benchmark::DoNotOptimize(seen);
    return status == 0 ? programmes : -1;
}

qint64 readQt(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    QXmlStreamReader reader(&file);
    qint64 programmes = 0;
    qsizetype seen = 0;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (reader.name() == QLatin1String("programme"))
                ++programmes;
            for (const QXmlStreamAttribute &attribute : reader.attributes())
                seen += attribute.value().size();
            break;
        case QXmlStreamReader::Characters:
            seen += reader.text().size();
            break;
        default:
            break;
        }
    }
    benchmark::DoNotOptimize(seen);
    return reader.hasError() ? -1 : programmes;
}

// The guides of every size and flavour, made when first asked for.
class Guides
{
public:
    const GuideFiles &files(qint64 megabytes, Flavour flavour)
    {
        const auto key = std::make_pair(megabytes, flavour);
        auto found = m_files.find(key);
        if (found != m_files.end())
            return found->second;
        const QString stem = m_folder.filePath(
                QStringLiteral("%1-%2.xml").arg(flavour == Flavour::strict ? "strict" : "rough").arg(megabytes));
        GuideFiles files{stem, stem + QStringLiteral(".gz")};
        {
            GuideWriter writer(files.plain, files.gzip);
            files.programmes = writeGuide(writer, megabytes * kMegabyte, flavour, quint64(megabytes) * 7919 + 17);
        }
        files.plainBytes = QFile(files.plain).size();
        files.gzipBytes = QFile(files.gzip).size();
        return m_files.emplace(key, files).first->second;
    }
    // Removes the files of a size once its benchmarks ran.
    void release(qint64 megabytes)
    {
        for (auto it = m_files.begin(); it != m_files.end();) {
            if (it->first.first == megabytes) {
                QFile::remove(it->second.plain);
                QFile::remove(it->second.gzip);
                it = m_files.erase(it);
            } else {
                ++it;
            }
        }
    }

private:
    QTemporaryDir m_folder{QDir::tempPath() + QStringLiteral("/zorvan-xmltv-bench-XXXXXX")};
    std::map<std::pair<qint64, Flavour>, GuideFiles> m_files;
};

void report(benchmark::State &state, const char *name, const Reading &reading)
{
    state.counters[std::string(name) + "_s"] = reading.seconds;
    state.counters[std::string(name) + "_rss_mb"] = reading.peakRssMb;
}

void describe(benchmark::State &state, const GuideFiles &files, bool gzip)
{
    state.counters["file_mb"] = double(gzip ? files.gzipBytes : files.plainBytes) / double(kMegabyte);
    state.counters["guide_mb"] = double(files.plainBytes) / double(kMegabyte);
    state.counters["programmes"] = double(files.programmes);
    state.counters["base_rss_mb"] = best([] { return qint64(0); }).peakRssMb;
}

bool sameCount(benchmark::State &state, const GuideFiles &files, std::initializer_list<Reading> readings)
{
    for (const Reading &reading : readings) {
        if (reading.programmes != files.programmes) {
            state.SkipWithError(("a reader saw " + std::to_string(reading.programmes) + " programmes of "
                                 + std::to_string(files.programmes))
                                        .c_str());
            return false;
        }
    }
    return true;
}

void strictGuide(benchmark::State &state, Guides &guides, bool gzip)
{
    const GuideFiles &files = guides.files(state.range(0), Flavour::strict);
    const QString path = gzip ? files.gzip : files.plain;
    Reading ours, libxml2, qt;
    for (auto _ : state) {
        ours = best([&] { return readOurs(path); });
        libxml2 = best([&] { return readLibxml2(path); });
        if (!gzip)
            qt = best([&] { return readQt(path); });
    }
    if (!sameCount(state, files, {ours, libxml2}) || (!gzip && !sameCount(state, files, {qt})))
        return;
    describe(state, files, gzip);
    report(state, "ours", ours);
    report(state, "libxml2", libxml2);
    if (!gzip)
        report(state, "qt", qt);
    state.counters["ratio"] = ours.seconds / libxml2.seconds;
    state.counters["target_ratio"] = 1.5;
}

void roughGuide(benchmark::State &state, Guides &guides, bool gzip)
{
    const GuideFiles &files = guides.files(state.range(0), Flavour::rough);
    const QString path = gzip ? files.gzip : files.plain;
    Reading ours;
    for (auto _ : state)
        ours = best([&] { return readOurs(path); });
    if (sameCount(state, files, {ours})) {
        describe(state, files, gzip);
        report(state, "ours", ours);
    }
    if (gzip)
        guides.release(state.range(0)); // the last benchmark of this size
}

// The guide build's playlist: an M3U of the guide's channels whose header
// names the guide at `guideUrl`.
QByteArray guidePlaylist(const bench::FileServer &server, const QString &guideUrl)
{
    QByteArray m3u = "#EXTM3U url-tvg=\"" + guideUrl.toUtf8() + "\"\n";
    for (int c = 0; c < kChannels; ++c) {
        const QByteArray n = QByteArray::number(c);
        m3u += "#EXTINF:-1 tvg-id=\"ch" + n + ".tv\" group-title=\"Bench\",Channel " + n + '\n'
                + server.url(QStringLiteral("/live/")).toUtf8() + n + ".ts\n";
    }
    return m3u;
}

// The full refresh of an M3U playlist of the guide's channels by the
// engine's own program (zorvan_iptv_engine): the playlist, then the guide,
// downloaded gzip-compressed from the loopback server, read, matched and
// written to the guide database. Each refresh is a process of its own; the
// figures are the best of three. `peaks` keeps the peak of each size for the
// ratio of the larger ones to the 50 MB one.
void guideBuild(benchmark::State &state, std::map<qint64, double> &peaks)
{
    const qint64 megabytes = state.range(0);
    const QString tool = QStringLiteral(ZORVAN_IPTV_ENGINE_TOOL);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/zorvan-guide-build-bench-XXXXXX"));
    const QString guide = folder.filePath(QStringLiteral("guide.xml"));
    // The guide starts two hours back, as a grabber's guide does, so every
    // programme of its first 74 hours falls into the build's window.
    const qint64 nowMinutes = QDateTime::currentSecsSinceEpoch() / 60;
    qint64 programmes = 0;
    {
        GuideWriter writer(guide, guide + QStringLiteral(".gz"));
        programmes = writeGuide(writer, megabytes * kMegabyte, Flavour::rough, quint64(megabytes) * 104729 + 3,
                                nowMinutes / 30 * 30 - 120);
    }
    const double guideMb = double(QFile(guide).size()) / double(kMegabyte);
    const double gzipMb = double(QFile(guide + QStringLiteral(".gz")).size()) / double(kMegabyte);
    QFile::remove(guide);
    bench::FileServer server;
    server.on("GET", "/guide.xml.gz", {{}, "application/gzip", false, guide + QStringLiteral(".gz")});
    server.on("GET", "/playlist.m3u",
              {guidePlaylist(server, server.url(QStringLiteral("/guide.xml.gz"))), "audio/x-mpegurl"});
    const QString engineDir = folder.filePath(QStringLiteral("engine"));

    const bench::ProgramRun added = bench::runProgram(
            {tool, QStringLiteral("--dir"), engineDir, QStringLiteral("add-m3u"), QStringLiteral("Bench")},
            server.url(QStringLiteral("/playlist.m3u")).toUtf8() + '\n');
    const QString playlistId = QString::fromUtf8(added.output).trimmed();
    if (added.exitCode != 0 || playlistId.isEmpty()) {
        state.SkipWithError(("the playlist was not added: " + added.output.toStdString()).c_str());
        return;
    }
    bench::ProgramRun best;
    best.seconds = std::numeric_limits<double>::max();
    best.peakRssMb = std::numeric_limits<double>::max();
    QByteArray done;
    for (auto _ : state) {
        for (int run = 0; run < kRuns; ++run) {
            const bench::ProgramRun refreshed = bench::runProgram(
                    {tool, QStringLiteral("--dir"), engineDir, QStringLiteral("refresh"), playlistId}, {});
            const QList<QByteArray> lines = refreshed.output.trimmed().split('\n');
            if (refreshed.exitCode != 0 || !lines.constLast().startsWith("Done(")) {
                state.SkipWithError(("the refresh failed: " + lines.constLast().toStdString()).c_str());
                return;
            }
            done = lines.constLast();
            best.seconds = std::min(best.seconds, refreshed.seconds);
            best.peakRssMb = std::min(best.peakRssMb, refreshed.peakRssMb);
        }
    }
    // "Done(channels=N, programmes=M)": the programmes the window kept.
    const QByteArray stored = done.mid(done.indexOf("programmes=") + 11).chopped(1);
    state.counters["guide_mb"] = guideMb;
    state.counters["file_mb"] = gzipMb;
    state.counters["programmes"] = double(programmes);
    state.counters["stored"] = stored.toDouble();
    state.counters["refresh_s"] = best.seconds;
    state.counters["refresh_rss_mb"] = best.peakRssMb;
    peaks[megabytes] = best.peakRssMb;
    const auto smallest = peaks.find(50);
    if (megabytes != 50 && smallest != peaks.end()) {
        state.counters["rss_ratio_to_50mb"] = best.peakRssMb / smallest->second;
        state.counters["target_ratio"] = 1.2;
    }
}

} // namespace

int main(int argc, char **argv)
{
    bench::countLiveMemoryInChildren();
    Guides guides;
    std::vector<qint64> sizes = {50, 200};
    if (qEnvironmentVariable("ZORVAN_BENCH_XMLTV_1GB") == QLatin1String("1"))
        sizes.push_back(1024);
    for (const qint64 size : sizes) {
        const auto once = [size](benchmark::internal::Benchmark *b) {
            b->Arg(size)->Iterations(1)->Unit(benchmark::kSecond);
        };
        once(benchmark::RegisterBenchmark("BM_StrictPlain",
                                          [&guides](benchmark::State &s) { strictGuide(s, guides, false); }));
        once(benchmark::RegisterBenchmark("BM_StrictGzip",
                                          [&guides](benchmark::State &s) { strictGuide(s, guides, true); }));
        once(benchmark::RegisterBenchmark("BM_RoughPlain",
                                          [&guides](benchmark::State &s) { roughGuide(s, guides, false); }));
        once(benchmark::RegisterBenchmark("BM_RoughGzip",
                                          [&guides](benchmark::State &s) { roughGuide(s, guides, true); }));
    }
    // The guide build after the readers: its 50 MB figure is the yardstick of the others.
    std::map<qint64, double> guideBuildPeaks;
    for (const qint64 size : sizes) {
        benchmark::RegisterBenchmark("BM_GuideBuild",
                                     [&guideBuildPeaks](benchmark::State &s) { guideBuild(s, guideBuildPeaks); })
                ->Arg(size)
                ->Iterations(1)
                ->Unit(benchmark::kSecond);
    }
    return bench::runQuietQtBenchmarks(argc, argv);
}
