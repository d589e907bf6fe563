// Feeds arbitrary bytes to the readers of downloaded IPTV files as the
// engine feeds them: in chunks, whose size the first byte picks, to the M3U
// parser (which never refuses content) and to the XMLTV parser (which may
// refuse a file only as not valid XMLTV or unsupported). Anything else, and
// any difference between the chunked and the whole reading, is a fault.
#include "app/iptv/core/m3u/m3u_parser.h"
#include "app/iptv/core/refresh/iptv_errors.h"
#include "app/iptv/core/xmltv/xmltv_parser.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace zorvan;

namespace {

struct GuideReading
{
    qsizetype channels = 0;
    qsizetype programmes = 0;
    QString failure;
};

GuideReading readGuide(QByteArrayView bytes, qsizetype chunk)
{
    GuideReading reading;
    // The widest window, so that every programme read is delivered.
    XmltvParser parser(
            std::numeric_limits<qint64>::min() / 2, std::numeric_limits<qint64>::max() / 2, 0,
            [&reading](const XmltvChannel &) { ++reading.channels; },
            [&reading](const XmltvProgramme &) { ++reading.programmes; });
    try {
        for (qsizetype at = 0; at < bytes.size(); at += chunk)
            parser.add(bytes.sliced(at, std::min(chunk, bytes.size() - at)));
        parser.close();
    } catch (const IptvInvalidXmltv &error) {
        reading.failure = error.kind();
    } catch (const IptvUnsupportedGuide &error) {
        reading.failure = error.kind();
    }
    return reading;
}

qsizetype readPlaylist(QByteArrayView bytes, qsizetype chunk)
{
    qsizetype entries = 0;
    M3uParser parser([&entries](const M3uEntry &) { ++entries; });
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        parser.add(bytes.sliced(at, std::min(chunk, bytes.size() - at)));
    return entries + parser.close().skippedLines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const qsizetype chunk = 1 + data[0] % 17;
    const QByteArrayView bytes(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    const qsizetype whole = std::max<qsizetype>(bytes.size(), 1);

    const GuideReading chunked = readGuide(bytes, chunk);
    const GuideReading once = readGuide(bytes, whole);
    if (chunked.channels != once.channels || chunked.programmes != once.programmes || chunked.failure != once.failure)
        std::abort();
    if (readPlaylist(bytes, chunk) != readPlaylist(bytes, whole))
        std::abort();
    return 0;
}
