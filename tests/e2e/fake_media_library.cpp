/*
 * Turns a nested library description into a flat table of items, asks ffprobe about their media
 * files, and keeps the resume points and played marks that playback reports leave. load() fills
 * the table through addItem(), which stores each item by id and notes the order. An item knows its
 * parent only by id, and children() and descendants() rebuild the tree from those ids, so load()
 * has to run before any lookup. LineLog writes requests and playback events as lines of JSON, and
 * the small helpers at the top read strings and query parameters.
 */
#include "tests/e2e/fake_media_library.h"

#include "tests/support/test_ca.h"

#include <QProcess>

#include <cstdio>
#include <functional>
#include <optional>

namespace zorvan::e2e {

using test::RecordedRequest;

bool LineLog::open(const QString &path)
{
    if (path.isEmpty()) {
        m_file.open(stdout, QIODevice::WriteOnly);
        return true;
    }
    m_file.setFileName(path);
    // Append keeps the lines already in the file, so a second run adds to the log of the first.
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

void LineLog::write(const Json &line)
{
    // dump() without an indent escapes line breaks inside strings, so each object stays on one
    // line. The flush lets another process read the line while this one is still running.
    m_file.write(QByteArray::fromStdString(line.dump()) + '\n');
    m_file.flush();
}

void LineLog::request(const RecordedRequest &request)
{
    Json line{{"event", "request"}, {"method", request.method.toStdString()}, {"path", request.path.toStdString()}};
    // Starts as an object, so a request without a query logs {} and not null. When a name comes
    // twice the last value stays: "a=1&a=2" logs "2".
    Json query = Json::object();
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
        query[key.toStdString()] = value.toStdString();
    line["query"] = std::move(query);
    const QByteArray range = request.header("Range");
    if (!range.isNull())
        line["range"] = range.toStdString();
    for (const auto &[name, key] : {std::pair{"User-Agent", "userAgent"}, std::pair{"Referer", "referer"}}) {
        const QByteArray value = request.header(name);
        if (!value.isNull())
            line[key] = value.toStdString();
    }
    if (!request.body.isEmpty()) {
        // A body that is not JSON makes the parser throw, and then only its length is logged, so a
        // binary upload still gets its line.
        try {
            Json body = parseJson(request.body);
            // The device profile is long and the same every time.
            if (body.is_object())
                body.erase("DeviceProfile");
            line["body"] = std::move(body);
        } catch (const std::exception &) {
            line["bodyBytes"] = request.body.size();
        }
    }
    write(line);
}

bool writeTestCa(const QString &path, QString *error)
{
    QFile ca(path);
    // The write is tried only when the file opened, and either failure ends in the same message.
    // `error` is written without a null check, so callers must pass a real string.
    if (!ca.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || ca.write(test::TestCa::shared().caCertificate().toPem()) < 0) {
        *error = QStringLiteral("cannot write the test CA to ") + path;
        return false;
    }
    return true;
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    // A member that is missing or is not a string gives the fallback, so an "Id" written as the
    // number 7 counts as absent.
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? fromStd(it->get<std::string>()) : fallback;
}

QString param(const RecordedRequest &request, const QString &name)
{
    // The first match wins, whatever its case: "Limit=5&limit=9" gives "5" for "limit". No match
    // gives a null string.
    for (const auto &[key, value] : request.query.queryItems(QUrl::FullyDecoded))
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

namespace {

// The length in ticks, the container and the streams of a media file, as the
// server would report them.
bool probeMediaFile(Item &item, QString *error)
{
    QProcess ffprobe;
    ffprobe.start(QStringLiteral("ffprobe"),
                  {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                   QStringLiteral("-show_streams"), QStringLiteral("-of"), QStringLiteral("json"), item.file});
    // waitForFinished() is false both when ffprobe could not be started and when it takes longer
    // than 30 seconds, so either one fails the item just as a bad exit code does.
    if (!ffprobe.waitForFinished(30000) || ffprobe.exitCode() != 0) {
        *error = QStringLiteral("ffprobe failed on ") + item.file + QStringLiteral(": ")
                + QString::fromLocal8Bit(ffprobe.readAllStandardError());
        return false;
    }
    const Json info = parseJson(ffprobe.readAllStandardOutput());
    const Json &format = info["format"];
    // ffprobe writes duration and size as JSON strings, hence the conversions. A duration of "1.5"
    // becomes 15,000,000 ticks; a missing one becomes 0, which recordPosition() takes as an
    // unknown length.
    const double seconds = std::stod(format.value("duration", std::string("0")));
    item.record["RunTimeTicks"] = qint64(seconds * kTicksPerSecond);
    item.size = std::stoll(format.value("size", std::string("0")));
    // Matroska reads as "matroska,webm"; an audio file names its own format ("flac").
    const QString formatName = QString::fromStdString(format.value("format_name", std::string()));
    // A list of names is cut to its first: "mov,mp4,m4a" gives "mov". A missing name counts as
    // Matroska.
    item.container = formatName.isEmpty() || formatName.contains(QLatin1String("matroska"))
            ? QStringLiteral("mkv")
            : formatName.section(u',', 0, 0);
    item.record["Container"] = item.container.toStdString();
    int index = 0;
    bool firstAudio = true;
    for (const Json &stream : info["streams"]) {
        const std::string kind = stream.value("codec_type", std::string());
        Json s = Json::object();
        // Counts every stream, also the kinds skipped below, so Index is the place in the media
        // file and not in `item.streams`. A file with video, data and audio yields the indexes 0
        // and 2.
        s["Index"] = index++;
        s["Codec"] = stream.value("codec_name", std::string());
        const std::string language =
                stream.contains("tags") ? stream["tags"].value("language", std::string("und")) : std::string("und");
        s["Language"] = language;
        s["IsExternal"] = false;
        s["IsForced"] = false;
        if (kind == "video") {
            s["Type"] = "Video";
            s["Width"] = stream.value("width", 0);
            s["Height"] = stream.value("height", 0);
            s["DisplayTitle"] = "Video";
            s["IsDefault"] = true;
        } else if (kind == "audio") {
            s["Type"] = "Audio";
            s["Channels"] = stream.value("channels", 2);
            s["DisplayTitle"] = language + " - " + stream.value("codec_name", std::string());
            // The first audio stream becomes the default, whatever the file itself marks. With
            // video at 0 and audio at 1 and 2, DefaultAudioStreamIndex is 1.
            s["IsDefault"] = firstAudio;
            if (firstAudio)
                item.record["DefaultAudioStreamIndex"] = s["Index"];
            firstAudio = false;
        } else if (kind == "subtitle") {
            s["Type"] = "Subtitle";
            s["DisplayTitle"] = language + " - " + stream.value("codec_name", std::string());
            s["IsDefault"] = false;
            s["IsTextSubtitleStream"] = true;
            s["SupportsExternalStream"] = true;
        } else {
            // Other kinds, such as fonts attached to a Matroska file, are not listed but have
            // already used up an index.
            continue;
        }
        item.streams.push_back(std::move(s));
    }
    return true;
}

} // namespace

// Only stores its arguments; nothing is read or probed until load(). The log is held by reference
// and must outlive the library.
MediaLibrary::MediaLibrary(Json library, QString mediaDir, QString serverId, LineLog &log)
    : m_library(std::move(library)), m_mediaDir(std::move(mediaDir)), m_serverId(std::move(serverId)), m_log(log)
{}

void MediaLibrary::markPlayed(Item &item, bool played)
{
    // Marking an item played again raises `playCount` again, while unmarking leaves the count as
    // it was and writes no log line.
    item.played = played;
    item.positionTicks = 0;
    if (played) {
        ++item.playCount;
        m_log.write(Json{{"event", "played"}, {"id", item.record["Id"]}});
    }
}

void MediaLibrary::recordPosition(Item &item, qint64 positionTicks, bool stopped)
{
    // The report is dropped but still logged, so a test can tell an ignored report from one that
    // never came.
    if (item.keepsNoProgress) {
        m_log.write(Json{{"event", "progress-ignored"}, {"id", item.record["Id"]}});
        return;
    }
    const qint64 runtime = item.record.value("RunTimeTicks", qint64(0));
    // Only a stop can finish an item. For 40 minutes (24,000,000,000 ticks) the limit is
    // 21,600,000,000, or 36 minutes: a stop there marks it played, while a progress report at 39
    // minutes just moves the resume point. An unknown length never finishes.
    if (stopped && runtime > 0 && positionTicks >= runtime * 9 / 10)
        markPlayed(item, true);
    else
        item.positionTicks = positionTicks;
}

void MediaLibrary::addItem(Item item)
{
    // The id is copied out before the item is moved into the map. Ids must be unique across the
    // whole library file, because emplace() keeps the first item under an id while `m_order` takes
    // every one.
    m_order.push_back(item.record["Id"].get<std::string>());
    m_items.emplace(m_order.back(), std::move(item));
}

Item *MediaLibrary::find(const QString &id)
{
    const auto it = m_items.find(id.toStdString());
    // The pointer leads into a std::map, so it stays valid while further items are added.
    return it == m_items.end() ? nullptr : &it->second;
}

const Item *MediaLibrary::find(const QString &id) const
{
    const auto it = m_items.find(id.toStdString());
    return it == m_items.end() ? nullptr : &it->second;
}

QList<const Item *> MediaLibrary::all() const
{
    QList<const Item *> found;
    for (const std::string &id : m_order)
        found << &m_items.at(id);
    return found;
}

test::ScriptedResponse MediaLibrary::hostileStream(const Item &item)
{
    using test::ScriptedResponse;
    // The reference leads into a QHash, where adding another file can move the entries, so use it
    // before the next fileBytes() call for a different item.
    const QByteArray &file = fileBytes(item);
    const QByteArray type = "video/x-matroska";
    // left() gives the whole file when it is shorter than `hostileBytes`, so a real cut needs a
    // file longer than that.
    if (item.hostileMode == u"cut")
        return ScriptedResponse::untilClose(file.left(item.hostileBytes), type);
    if (item.hostileMode == u"zeros")
        return ScriptedResponse::untilClose(QByteArray(item.hostileBytes, '\0'), type);
    ScriptedResponse r;
    // Set before the mode is looked at, so the HTML page below is also announced as Matroska.
    r.headers = {{"Content-Type", type}};
    if (item.hostileMode == u"shortLength") {
        r.body = file.left(item.hostileBytes);
    } else if (item.hostileMode == u"page") {
        r.body = "<!DOCTYPE html><html><head><title>Error</title></head><body><h1>Service unavailable</h1><p>"
                + QByteArray(11 * 1024, 'x') + "</p></body></html>";
    } else {
        // Any mode not named above ends up here too.
        r.body = file; // "whole"
    }
    return r;
}

const QByteArray &MediaLibrary::fileBytes(const Item &item)
{
    // Cached by path, so items that share a file share its bytes. An empty entry counts as not yet
    // read, so a file that could not be opened is tried again at the next call.
    QByteArray &bytes = m_fileBytes[item.file];
    if (bytes.isEmpty()) {
        QFile file(item.file);
        if (file.open(QIODevice::ReadOnly))
            bytes = file.readAll();
    }
    return bytes;
}

bool MediaLibrary::load(QString *error)
{
    // Builds a playable item in layers: `base` first, then the entry's own members over it, then
    // the ids set here. It gives nullopt only when probing fails, with `error` filled in, and
    // load() then returns false at once, keeping the items added so far.
    const auto leaf = [&](Json entry, const QString &parentId, Json base) -> std::optional<Item> {
        Item item;
        item.record = std::move(base);
        // The skipped keys steer this fake and stay out of the record that clients get. Since the
        // entry is laid over `base`, an episode that brings its own SeriesName keeps it.
        for (auto &[key, value] : entry.items()) {
            if (key != "file" && key != "children" && key != "keepsNoProgress" && key != "heldDownload"
                && key != "hostileDownload" && key != "lyrics")
                item.record[key] = value;
        }
        item.keepsNoProgress = entry.value("keepsNoProgress", false);
        item.lyrics = text(entry, "lyrics");
        item.parentId = parentId;
        item.record["ParentId"] = parentId.toStdString();
        item.record["ServerId"] = m_serverId.toStdString();
        if (!item.record.contains("MediaType"))
            item.record["MediaType"] = "Video";
        item.record["IsFolder"] = false;
        // A library may start with a resume point or a played mark.
        if (const Json data = entry.value("UserData", Json::object()); data.is_object()) {
            item.positionTicks = data.value("PlaybackPositionTicks", qint64(0));
            item.played = data.value("Played", false);
            item.lastPlayedDate = QString::fromStdString(data.value("LastPlayedDate", std::string()));
        }
        // A track may come without a file: its album is listed, never played.
        if (!entry.contains("file"))
            return item;
        item.file = m_mediaDir + QLatin1Char('/') + text(entry, "file");
        // Probing comes after the entry was copied and overwrites its Container and RunTimeTicks.
        // That is why a length given by the library has to be put back at the end.
        if (!probeMediaFile(item, error))
            return std::nullopt;
        if (const Json held = entry.value("heldDownload", Json()); held.is_object()) {
            test::StreamedBody body;
            // Depends only on how many items were added before, so it differs from item to item
            // and is the same on every run: after four items the seed is 5.
            body.seed = quint64(m_order.size() + 1);
            body.size = held.value("size", qint64(0));
            // The quotes are part of the value, as HTTP requires for an entity tag: the id "m1"
            // gives "held-m1" with its quotes.
            body.etag = "\"held-" + QByteArray::fromStdString(entry.value("Id", std::string())) + '"';
            body.bytesPerSecond = held.value("bytesPerSecond", qint64(0));
            body.pacedFrom = held.value("pacedFrom", qint64(0));
            body.holdAt = held.value("holdAt", qint64(-1));
            item.heldDownload = body;
            // Replaces the probed size, so the listed size agrees with the made-up body. Streams
            // and container still come from the real file.
            item.size = body.size;
        }
        if (const Json hostile = entry.value("hostileDownload", Json()); hostile.is_object()) {
            item.hostileMode = text(hostile, "mode");
            // Without "bytes" the item keeps its default of 1,048,576. This block runs after the
            // held one, so an entry with both ends up with size 0.
            item.hostileBytes = hostile.value("bytes", item.hostileBytes);
            item.size = 0; // listed without a size
        }
        // A library may give an item a length of its own (a feature film over
        // a short file), which the server then reports.
        if (const auto runtime = entry.find("RunTimeTicks"); runtime != entry.end() && runtime->is_number_integer())
            item.record["RunTimeTicks"] = *runtime;
        return item;
    };
    // A show or season: the entry's own members, under its parent.
    const auto folder = [&](const Json &entry, const QString &parentId) {
        // Unlike leaf(), this sets IsFolder, ServerId and ParentId last, over whatever the entry
        // says. Only "children" is left out, so other steering keys must be erased by the caller.
        Item item;
        for (auto &[key, value] : entry.items())
            if (key != "children")
                item.record[key] = value;
        item.record["IsFolder"] = true;
        item.record["ServerId"] = m_serverId.toStdString();
        item.record["ParentId"] = parentId.toStdString();
        item.parentId = parentId;
        return item;
    };
    for (const Json &view : m_library.value("libraries", Json::array())) {
        Item library;
        // at() throws when Id, Name or CollectionType is missing, so these are required. The
        // library gets no `parentId`, so children() with an empty id lists the libraries.
        library.record = {{"Id", view.at("Id")},        {"Name", view.at("Name")},
                          {"Type", "CollectionFolder"}, {"CollectionType", view.at("CollectionType")},
                          {"IsFolder", true},           {"ServerId", m_serverId.toStdString()}};
        const QString libraryId = text(view, "Id");
        addItem(std::move(library));
        // An album and its tracks, under a library or an artist.
        const auto album = [&](const Json &entry, const QString &parentId, const std::string &artist) {
            const QString albumId = text(entry, "Id");
            // A track takes the album's own AlbumArtist, else the name of the artist it is listed
            // under. Either gives way to one written on the track itself.
            const Json base{{"Type", "Audio"},
                            {"MediaType", "Audio"},
                            {"AlbumId", albumId.toStdString()},
                            {"Album", entry.at("Name")},
                            {"AlbumArtist", entry.value("AlbumArtist", artist)}};
            Item albumItem = folder(entry, parentId);
            if (!artist.empty() && !albumItem.record.contains("AlbumArtist"))
                albumItem.record["AlbumArtist"] = artist;
            // The parent is added before its tracks, as in every branch of load(), so `m_order`
            // lists a folder ahead of what it holds.
            addItem(std::move(albumItem));
            for (const Json &trackEntry : entry.value("children", Json::array())) {
                std::optional<Item> track = leaf(trackEntry, albumId, base);
                if (!track)
                    return false;
                addItem(std::move(*track));
            }
            return true;
        };
        // A storage folder: its films or clips and the folders below it.
        std::function<bool(const Json &, const QString &)> storageFolder = [&](const Json &entry,
                                                                               const QString &parentId) {
            // Held in a std::function because it calls itself for nested folders. Each subfolder
            // is finished before the next child, so the order stays that of the library file.
            const QString folderId = text(entry, "Id");
            addItem(folder(entry, parentId));
            for (const Json &child : entry.value("children", Json::array())) {
                if (text(child, "Type") == QLatin1String("Folder")) {
                    if (!storageFolder(child, folderId))
                        return false;
                    continue;
                }
                // The base is empty, so a film or clip must bring its own Type.
                std::optional<Item> video = leaf(child, folderId, Json::object());
                if (!video)
                    return false;
                addItem(std::move(*video));
            }
            return true;
        };
        for (const Json &entry : view.value("children", Json::array())) {
            if (text(entry, "Type") == QLatin1String("Folder")) {
                if (!storageFolder(entry, libraryId))
                    return false;
                continue;
            }
            // A collection or a playlist: a folder that lists items of the other libraries.
            if (entry.contains("members")) {
                // This test comes before those on Type, so any entry with "members" that is not a
                // storage folder becomes a list. Members are kept as ids, not pointers, so they
                // may name items of a library that loads later.
                Item list = folder(entry, libraryId);
                list.record.erase("members");
                for (const Json &member : entry.at("members")) {
                    list.members << fromStd(member.get<std::string>());
                    // Numbered from 1 within the list, so the third member gets "entry-3". An item
                    // listed twice has two entry ids, but another list uses the same numbers
                    // again.
                    list.entryIds << QStringLiteral("entry-%1").arg(list.entryIds.size() + 1);
                }
                list.record["ChildCount"] = list.members.size();
                if (!list.record.contains("MediaType"))
                    list.record["MediaType"] = "Video";
                addItem(std::move(list));
                continue;
            }
            if (text(entry, "Type") == QLatin1String("MusicAlbum")) {
                if (!album(entry, libraryId, std::string()))
                    return false;
                continue;
            }
            if (text(entry, "Type") == QLatin1String("MusicArtist")) {
                const QString artistId = text(entry, "Id");
                addItem(folder(entry, libraryId));
                for (const Json &albumEntry : entry.value("children", Json::array()))
                    if (!album(albumEntry, artistId, entry.value("Name", std::string())))
                        return false;
                continue;
            }
            // Whatever was not matched above and is no series is taken as one playable item, also
            // when its Type is missing.
            if (text(entry, "Type") != QLatin1String("Series")) {
                std::optional<Item> movie = leaf(entry, libraryId, Json::object());
                if (!movie)
                    return false;
                addItem(std::move(*movie));
                continue;
            }
            Item series = folder(entry, libraryId);
            const QString seriesId = text(entry, "Id");
            const Json seriesName = entry.at("Name");
            addItem(std::move(series));
            for (const Json &seasonEntry : entry.value("children", Json::array())) {
                Item season = folder(seasonEntry, seriesId);
                // These three replace what the season entry says, while the same kind of members
                // given to an episode below are only defaults it may override.
                season.record["Type"] = "Season";
                season.record["SeriesId"] = seriesId.toStdString();
                season.record["SeriesName"] = seriesName;
                const QString seasonId = text(seasonEntry, "Id");
                const Json seasonName = seasonEntry.at("Name");
                // A season without an IndexNumber counts as season 1 for its episodes'
                // ParentIndexNumber; the season's own record is not given the number.
                const Json seasonIndex = seasonEntry.value("IndexNumber", Json(1));
                addItem(std::move(season));
                for (const Json &episodeEntry : seasonEntry.value("children", Json::array())) {
                    std::optional<Item> episode = leaf(episodeEntry, seasonId,
                                                       Json{{"Type", "Episode"},
                                                            {"SeriesId", seriesId.toStdString()},
                                                            {"SeriesName", seriesName},
                                                            {"SeasonId", seasonId.toStdString()},
                                                            {"SeasonName", seasonName},
                                                            {"ParentIndexNumber", seasonIndex}});
                    if (!episode)
                        return false;
                    addItem(std::move(*episode));
                }
            }
        }
    }
    return true;
}

QList<const Item *> MediaLibrary::children(const QString &parentId) const
{
    QList<const Item *> found;
    for (const std::string &id : m_order) {
        const Item &item = m_items.at(id);
        // Compares direct parents only. The members of a collection keep the parent they were
        // loaded under, so they do not show up here; they are found through `members`.
        if (item.parentId == parentId)
            found << &item;
    }
    return found;
}

QList<const Item *> MediaLibrary::descendants(const QString &parentId) const
{
    // One pass over the items groups them by parent, so a library of 10,000
    // films is walked once, not once a film.
    QHash<QString, QList<const Item *>> childrenOf;
    for (const std::string &id : m_order) {
        const Item &item = m_items.at(id);
        childrenOf[item.parentId] << &item;
    }
    QList<const Item *> found;
    const std::function<void(const QString &)> walk = [&](const QString &parent) {
        // value() gives an empty list for an item without children, which ends the recursion, and
        // unlike operator[] it adds nothing to the hash being walked.
        for (const Item *child : childrenOf.value(parent)) {
            found << child;
            walk(text(child->record, "Id"));
        }
    };
    // The starting item itself is not in the result, and each child comes right before its own
    // subtree: a show with seasons S1 (E1, E2) and S2 (E3) gives S1, E1, E2, S2, E3.
    walk(parentId);
    return found;
}

} // namespace zorvan::e2e
