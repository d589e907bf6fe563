/*
 * Turns the file facts of a media item into a flat list of rows and shows them in a sheet.
 * fileInfoRows walks versions, parts and streams, and small helpers drop what is absent.
 * FileInfoBottomSheetState keeps the list and hands it to QML as maps, through a row model that
 * follows rowsChanged. showFileInfoBottomSheet leaves a pointer to the content on the QML engine,
 * and the state being made picks it up in componentComplete; the pointer must be set before the
 * page is made and cleared before the coroutine waits. Stream keys and file paths go through
 * withoutTokenParameters before they are shown or copied.
 */
#include "app/widgets/sheets/file_info_bottom_sheet.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QClipboard>
#include <QQmlComponent>
#include <QQmlEngine>

#include "app/utils/errors.h"

#include <QGuiApplication>
#include <QLocale>
#include <QVariantMap>

#include <array>

namespace zorvan {

namespace {

namespace glyphs {
constexpr IconGlyph overview{0xE88E};
constexpr IconGlyph file{0xE24D};
constexpr IconGlyph attachments{0xE226};
constexpr IconGlyph delivery{0xE2BD};
constexpr IconGlyph video{0xE04B};
constexpr IconGlyph audio{0xE3A1};
constexpr IconGlyph subtitle{0xE048};
constexpr IconGlyph image{0xE3F4};
constexpr IconGlyph lyric{0xEC0B};
constexpr IconGlyph data{0xEAD3};
} // namespace glyphs

// Counted in UTF-16 units of the trimmed value: 42 units still make a narrow field, 43 make a wide
// one.
constexpr qsizetype wideAbove = 42;

using Fields = QList<FileInfoField>;

// A text field; left out when the value is absent or blank.
void addText(Fields &fields, const QString &label, const std::optional<QString> &value, bool monospace = false)
{
    if (!value)
        return;
    // Trimming comes before both the blank test and the length test, so a value of spaces adds
    // nothing and padding cannot push a short value over the limit.
    const QString trimmed = value->trimmed();
    if (trimmed.isEmpty())
        return;
    fields << FileInfoField{
            .label = label, .value = trimmed, .monospace = monospace, .wide = trimmed.size() > wideAbove};
}

// Keeps three states apart: true gives the Yes text, false gives the No text, and an unset flag
// adds no field, so the sheet does not claim a No that the data does not state.
void addFlag(Fields &fields, const QString &label, std::optional<bool> flag, const i18n::Translations &texts)
{
    if (!flag)
        return;
    fields << FileInfoField{.label = label, .value = *flag ? texts.common()->yes() : texts.common()->no()};
}

// An unset number stays unset instead of turning into "0", so addText leaves its field out; a real
// 0 is still shown.
template <typename N>
std::optional<QString> number(const std::optional<N> &value)
{
    return value ? std::optional<QString>(QString::number(*value)) : std::nullopt;
}

// QString::toUpper does not follow the user's locale, so "divx" becomes "DIVX" under a Turkish
// setting too.
std::optional<QString> upper(const std::optional<QString> &value)
{
    return value ? std::optional<QString>(value->toUpper()) : std::nullopt;
}

// The unit is attached only to a value that is there: 6 with " ch" gives "6 ch", while an unset
// count stays unset, so no bare unit reaches addText.
std::optional<QString> suffixed(const std::optional<QString> &value, QStringView suffix)
{
    return value ? std::optional<QString>(*value + suffix.toString()) : std::nullopt;
}

// The codec alone is upper-cased and the profile keeps its spelling: "hevc" with "Main 10" gives
// "HEVC · Main 10". A profile without a codec gives nothing.
std::optional<QString> codecSummary(const std::optional<QString> &codec, const std::optional<QString> &profile)
{
    if (!codec)
        return std::nullopt;
    if (!profile)
        return codec->toUpper();
    return codec->toUpper() + QStringLiteral(" · ") + *profile;
}

// A negative index stands for no track and gets the off text, so -1 is not printed as a number.
// Zero is a real index and gives "#0".
std::optional<QString> streamIndexLabel(const std::optional<int> &index, const i18n::Translations &texts)
{
    if (!index)
        return std::nullopt;
    if (*index < 0)
        return texts.fileInfo()->subtitlesOff();
    return QStringLiteral("#") + QString::number(*index);
}

std::optional<QString> dateLabel(const std::optional<QDateTime> &time, const i18n::Translations &texts,
                                 FileInfoClockStyle clock)
{
    if (!time)
        return std::nullopt;
    // The date and the clock time are both taken from this one local value. 23:30 UTC seen at
    // UTC+2 is 01:30 on the next day; a date read from the unconverted time would be a day behind
    // the clock beside it.
    const QDateTime local = time->toLocalTime();
    return formatFullDate(texts, local.date().toString(QStringLiteral("yyyy-MM-dd"))) + QLatin1Char(' ')
            + formatClockTime(texts, local, clock.use24h);
}

std::optional<QString> tokenFree(const std::optional<QString> &value)
{
    return value ? std::optional<QString>(withoutTokenParameters(*value)) : std::nullopt;
}

// Joins the range label with the separate HDR10+ flag without naming HDR10+ twice. Without the
// flag the label stands alone; with the flag and no label the text is "HDR10+"; with the flag and
// a range of another kind it is the label followed by " + HDR10+".
std::optional<QString> dynamicRangeText(const MediaStreamDetails &s)
{
    const std::optional<QString> label = videoRangeLabel(s.videoRange);
    // An unset flag differs from true as well, so it counts here as not present.
    if (s.hdr10PlusPresent != true)
        return label;
    if (!label)
        return QStringLiteral("HDR10+");
    if (s.videoRange != MediaVideoRange::hdr10Plus)
        return *label + QStringLiteral(" + HDR10+");
    return label;
}

// Lists the layers known to be present, in a fixed order. With blPresent and rpuPresent true and
// elPresent unset the text is "BL + RPU"; with none true the field is left out.
std::optional<QString> layersText(const MediaDolbyVisionInfo &dv)
{
    QStringList layers;
    if (dv.blPresent == true)
        layers << QStringLiteral("BL");
    if (dv.elPresent == true)
        layers << QStringLiteral("EL");
    if (dv.rpuPresent == true)
        layers << QStringLiteral("RPU");
    if (layers.isEmpty())
        return std::nullopt;
    return layers.join(QStringLiteral(" + "));
}

// Searches the parts in order, so a stream of the first part wins over one of a later part. The
// pointer leads into the given version and is valid only while that version's parts and streams
// stay unchanged; null means that no part has such a stream.
const MediaStreamDetails *firstStreamOf(const MediaFileVersion &version, MediaStreamKind kind)
{
    for (const MediaFilePart &part : version.parts) {
        for (const MediaStreamDetails &stream : part.streams) {
            if (stream.kind == kind)
                return &stream;
        }
    }
    return nullptr;
}

// Builds the short summary under the headline. The order of the calls is the order of the chips,
// and an absent or empty value leaves no gap between its neighbours.
QStringList summaryChips(const MediaFileVersion &version)
{
    QStringList chips;
    const auto add = [&](const std::optional<QString> &chip) {
        if (chip && !chip->isEmpty())
            chips << *chip;
    };
    add(upper(version.container));
    add(version.resolutionFormatted());
    // The standard range gets no chip. Without a video stream there is no range to name, and the
    // null test in front keeps the comparison from reading through a null pointer.
    if (const MediaStreamDetails *video = firstStreamOf(version, MediaStreamKind::video);
        video && video->videoRange != MediaVideoRange::sdr)
        add(videoRangeLabel(video->videoRange));
    add(upper(version.videoCodec));
    const MediaStreamDetails *audio = firstStreamOf(version, MediaStreamKind::audio);
    if (audio) {
        add(upper(audio->codec));
        add(audio->spatialFormatLabel());
    }
    add(version.totalFileSizeFormatted());
    add(formatMediaDuration(version.durationMs));
    return chips;
}

// The facts of the version as a whole, as opposed to those of one file or stream. If none is known
// the list comes back empty, and addSection then drops the whole section.
Fields overviewFields(const MediaFileVersion &v, const i18n::Translations &texts)
{
    const auto *t = texts.fileInfo();
    Fields f;
    addText(f, t->container(), upper(v.container));
    addText(f, t->duration(), v.durationFormatted());
    addText(f, t->totalSize(), v.totalFileSizeFormatted());
    addText(f, t->overallBitrate(), v.bitrateFormatted());
    addText(f, t->resolution(), v.resolutionFormatted());
    addText(f, t->aspectRatio(), v.aspectRatioFormatted());
    addText(f, t->video(), codecSummary(v.videoCodec, v.videoProfile));
    addText(f, t->frameRate(), v.videoFrameRate);
    addText(f, t->audio(), codecSummary(v.audioCodec, v.audioProfile));
    addText(f, t->channels(), suffixed(number(v.audioChannels), u" ch"));
    return f;
}

// The clock style matters here for one field, the time of deletion.
Fields deliveryFields(const MediaFileVersion &v, const i18n::Translations &texts, FileInfoClockStyle clock)
{
    const auto *t = texts.fileInfo();
    Fields f;
    addText(f, t->protocol(), v.protocol);
    addText(f, t->mediaType(), v.videoType);
    addText(f, t->sourceKind(), v.sourceType);
    addFlag(f, t->directPlay(), v.supportsDirectPlay, texts);
    addFlag(f, t->directStream(), v.supportsDirectStream, texts);
    addFlag(f, t->transcoding(), v.supportsTranscoding, texts);
    addFlag(f, t->optimizedForStreaming(), v.optimizedForStreaming, texts);
    addFlag(f, t->has64bitOffsets(), v.has64bitOffsets, texts);
    addFlag(f, t->optimizedVersion(), v.isOptimizedVersion, texts);
    addText(f, t->optimizationTarget(), v.target);
    addText(f, t->deletedAt(), dateLabel(v.deletedAt, texts, clock));
    addText(f, t->transportTimestamp(), v.timestamp);
    addText(f, t->displayOffset(), suffixed(number(v.displayOffset), u"%"));
    addFlag(f, t->remoteSource(), v.isRemote, texts);
    addFlag(f, t->infiniteStream(), v.isInfiniteStream, texts);
    addText(f, t->defaultAudioTrack(), streamIndexLabel(v.defaultAudioStreamIndex, texts));
    addText(f, t->defaultSubtitleTrack(), streamIndexLabel(v.defaultSubtitleStreamIndex, texts));
    // Identifiers are set in monospace but are measured like other text, so a 64-character tag
    // takes a whole row.
    addText(f, t->versionId(), v.id, true);
    addText(f, t->etag(), v.eTag, true);
    return f;
}

Fields fileFields(const MediaFilePart &p, const i18n::Translations &texts)
{
    const auto *t = texts.fileInfo();
    Fields f;
    addFlag(f, t->filePresent(), p.exists, texts);
    addFlag(f, t->fileReadable(), p.accessible, texts);
    addText(f, t->fileName(), p.fileName());
    addText(f, t->size(), p.fileSizeFormatted());
    addText(f, t->container(), upper(p.container));
    addText(f, t->duration(), formatMediaDuration(p.durationMs));
    addFlag(f, t->optimizedForStreaming(), p.optimizedForStreaming, texts);
    addFlag(f, t->has64bitOffsets(), p.has64bitOffsets, texts);
    addFlag(f, t->previewThumbnails(), p.hasThumbnail, texts);
    addText(f, t->previewIndex(), p.indexes);
    addText(f, t->packetLength(), number(p.packetLength));
    addText(f, t->previewFailureCode(), number(p.failureBifResultCode));
    addText(f, t->previewRetries(), number(p.failureBifRetryCount));
    // The key may carry sign-in parameters in its query, so they are removed before the text
    // reaches the screen.
    addText(f, t->streamPath(), tokenFree(p.key), true);
    addText(f, t->fileId(), p.id, true);
    return f;
}

// Builds the fields in three blocks: a head and a tail shared by the kinds, and between them the
// fields of the stream's own kind. A value put in the wrong block would show up for kinds it does
// not belong to, or be missing for those it does.
Fields streamFields(const MediaStreamDetails &s, const i18n::Translations &texts)
{
    const auto *t = texts.fileInfo();
    Fields f;
    // The common head.
    addText(f, t->codec(), upper(s.codec));
    addText(f, t->profile(), s.profile);
    // Levels below 1 are treated as unknown: 0 or -99 adds no field, 41 adds "41".
    if (s.level && *s.level >= 1)
        addText(f, t->level(), number(s.level));
    addText(f, t->language(), s.language);
    // Avoids listing the same text twice. Language "eng" with code "ENG" gives one field,
    // "English" with "eng" gives two. The two null tests must stay in front, since the comparison
    // reads both values; when the code is unset, addText drops it anyway.
    if (!s.language || !s.languageCode || s.languageCode->compare(*s.language, Qt::CaseInsensitive) != 0)
        addText(f, t->languageCode(), s.languageCode);
    addText(f, t->streamTitle(), s.title);
    addText(f, t->bitrate(), s.bitrateFormatted());

    switch (s.kind) {
    // Images share the picture fields with video; those that an image does not have are unset and
    // fall out.
    case MediaStreamKind::video:
    case MediaStreamKind::image:
        addText(f, t->resolution(), s.resolutionFormatted());
        addText(f, t->codedResolution(), s.codedResolutionFormatted());
        addText(f, t->aspectRatio(), s.aspectRatio);
        addText(f, t->pixelAspectRatio(), s.pixelAspectRatio);
        addText(f, t->frameRate(), s.frameRateFormatted());
        addText(f, t->rotation(), suffixed(number(s.rotation), u"°"));
        addText(f, t->dynamicRange(), dynamicRangeText(s));
        addText(f, t->bitDepth(), s.bitDepthFormatted());
        addText(f, t->pixelFormat(), s.pixelFormat);
        addText(f, t->colorSpace(), s.colorSpace);
        addText(f, t->colorRange(), s.colorRange);
        addText(f, t->colorPrimaries(), s.colorPrimaries);
        addText(f, t->colorTransfer(), s.colorTransfer);
        addText(f, t->chromaSubsampling(), s.chromaSubsampling);
        addText(f, t->chromaLocation(), s.chromaLocation);
        addText(f, t->scanType(), s.scanType);
        addFlag(f, t->interlaced(), s.interlaced, texts);
        addFlag(f, t->anamorphic(), s.anamorphic, texts);
        addText(f, t->referenceFrames(), number(s.refFrames));
        // These fields need the details object as a whole. Inside it single values may still be
        // unset, and the helpers then skip them one by one.
        if (const std::optional<MediaDolbyVisionInfo> &dv = s.dolbyVision) {
            addText(f, t->dolbyVision(), dv->profileFormatted(texts));
            addText(f, t->dolbyVisionLevel(), number(dv->level));
            addText(f, t->dolbyVisionVersion(), dv->version);
            addText(f, t->dolbyVisionLayers(), layersText(*dv));
            addText(f, t->baseLayerCompatibility(), number(dv->blSignalCompatibilityId));
        }
        addFlag(f, t->avcBitstream(), s.isAvc, texts);
        addText(f, t->nalLengthSize(), number(s.nalLengthSize));
        addFlag(f, t->scalingMatrix(), s.hasScalingMatrix, texts);
        break;
    case MediaStreamKind::audio:
        addText(f, t->channels(), s.channelsFormatted());
        addText(f, t->sampleRate(), s.sampleRateFormatted());
        addText(f, t->bitDepth(), s.bitDepthFormatted());
        addText(f, t->spatialAudio(), s.spatialFormatLabel());
        break;
    case MediaStreamKind::subtitle:
        addFlag(f, t->textBased(), s.isTextSubtitleStream, texts);
        addFlag(f, t->externalDelivery(), s.supportsExternalStream, texts);
        addText(f, t->subtitleFormat(), s.format);
        addText(f, t->provider(), s.providerTitle);
        addText(f, t->matchScore(), number(s.score));
        addFlag(f, t->audioDescription(), s.descriptions, texts);
        addFlag(f, t->headerCompression(), s.headerCompression, texts);
        addFlag(f, t->temporary(), s.transient, texts);
        addText(f, t->sourceStream(), tokenFree(s.sourceKey), true);
        addText(f, t->sidecarPath(), tokenFree(s.key), true);
        break;
    // These kinds have no fields of their own and go straight to the tail.
    case MediaStreamKind::lyric:
    case MediaStreamKind::data:
    case MediaStreamKind::unknown:
        break;
    }

    // The common tail.
    addText(f, t->codecTag(), s.codecId);
    addText(f, t->timeBase(), s.timeBase);
    addText(f, t->streamIdentifier(), s.streamIdentifier);
    addText(f, t->streamIndex(), number(s.index));
    addText(f, t->comment(), s.comment);
    // The path gets the same removal of sign-in parameters as the keys, which leaves a path
    // without a "?" as it is.
    addText(f, t->sidecarFile(), tokenFree(s.path), true);
    addText(f, t->streamId(), s.id, true);
    return f;
}

// Unlike addFlag, this makes no difference between false and unset: a chip appears for true alone.
QStringList flagChips(const MediaStreamDetails &s, const i18n::Translations &texts)
{
    const auto *t = texts.fileInfo();
    QStringList chips;
    // The entries' order is the order of the chips. The size is written out, so another flag needs
    // it raised, or the initializer does not compile.
    const std::array<std::pair<std::optional<bool>, QString>, 7> flags{{
            {s.isDefault, t->flagDefault()},
            {s.selected, t->flagSelected()},
            {s.forced, t->flagForced()},
            {s.external, t->flagExternal()},
            {s.hearingImpaired, t->flagHearingImpaired()},
            {s.dub, t->flagDub()},
            {s.original, t->flagOriginal()},
    }};
    for (const auto &[flag, text] : flags) {
        if (flag == true)
            chips << text;
    }
    return chips;
}

// Data streams and streams of unknown kind share one title here and one icon in kindIcon, although
// addPart still groups them separately.
QString groupTitle(MediaStreamKind kind, const i18n::Translations &texts)
{
    const auto *t = texts.fileInfo();
    switch (kind) {
    case MediaStreamKind::video:
        return t->video();
    case MediaStreamKind::audio:
        return t->audio();
    case MediaStreamKind::subtitle:
        return t->subtitles();
    case MediaStreamKind::image:
        return t->images();
    case MediaStreamKind::lyric:
        return t->lyrics();
    case MediaStreamKind::data:
    case MediaStreamKind::unknown:
        break;
    }
    return t->dataStreams();
}

IconGlyph kindIcon(MediaStreamKind kind)
{
    switch (kind) {
    case MediaStreamKind::video:
        return glyphs::video;
    case MediaStreamKind::audio:
        return glyphs::audio;
    case MediaStreamKind::subtitle:
        return glyphs::subtitle;
    case MediaStreamKind::image:
        return glyphs::image;
    case MediaStreamKind::lyric:
        return glyphs::lyric;
    case MediaStreamKind::data:
    case MediaStreamKind::unknown:
        break;
    }
    return glyphs::data;
}

// The one gate through which sections enter the list. A subtitle or chips alone do not keep a
// section: it needs a field or a path, or the sheet would show a heading with nothing under it.
void addSection(QList<FileInfoRow> &rows, FileInfoSection section)
{
    if (section.fields.isEmpty() && !section.path)
        return;
    rows << FileInfoRow{.kind = FileInfoRow::Kind::section, .section = std::move(section)};
}

// Appends one file's section and then a section for each of its streams, grouped by kind. The
// index counts from 0 and is shown from 1, so index 0 of 2 is titled as file 1 of 2; a single file
// gets the plain title without a counter.
void addPart(QList<FileInfoRow> &rows, const MediaFilePart &part, int index, int count, const i18n::Translations &texts)
{
    const auto *t = texts.fileInfo();
    FileInfoSection file{.title = count < 2 ? t->file() : t->fileCounter({.index = index + 1, .count = count}),
                         .icon = glyphs::file,
                         .fields = fileFields(part, texts)};
    // An empty path is left unset rather than stored as an empty string, since addSection counts a
    // set path as content and would keep an otherwise empty section.
    if (part.file && !part.file->isEmpty())
        file.path = withoutTokenParameters(*part.file);
    addSection(rows, std::move(file));

    // Sets the order of the stream groups, whatever order the file has them in: audio, video,
    // audio is listed as video, audio, audio. A kind missing from this list would have its streams
    // left out without a notice, as the row for no streams depends on part.streams being empty.
    constexpr std::array kinds{MediaStreamKind::video,  MediaStreamKind::audio, MediaStreamKind::subtitle,
                               MediaStreamKind::lyric,  MediaStreamKind::image, MediaStreamKind::data,
                               MediaStreamKind::unknown};
    for (const MediaStreamKind kind : kinds) {
        // Holds pointers into part.streams, which is not changed while they are in use. The group
        // is collected first because its size decides whether the titles need numbers.
        QList<const MediaStreamDetails *> group;
        for (const MediaStreamDetails &stream : part.streams) {
            if (stream.kind == kind)
                group << &stream;
        }
        const QString title = groupTitle(kind, texts);
        for (const MediaStreamDetails *stream : group) {
            // A lone stream of its kind has the bare title. With two or more, the stream's own
            // ordinal is added, not its place in this group.
            addSection(rows,
                       FileInfoSection{.title = group.size() == 1
                                               ? title
                                               : title + QLatin1Char(' ') + QString::number(stream->ordinal),
                                       .icon = kindIcon(kind),
                                       .subtitle = stream->headline(),
                                       .chips = flagChips(*stream, texts),
                                       .fields = streamFields(*stream, texts)});
        }
    }
    // Tests the streams themselves and not the sections added, so a file whose streams have
    // nothing to show does not get the notice.
    if (part.streams.isEmpty())
        rows << FileInfoRow{.kind = FileInfoRow::Kind::noStreams, .text = t->noStreams()};
}

// Adds its fields directly instead of through addText, so an attachment without type and codec is
// still listed, with an empty value. That keeps the number of fields equal to the count that
// fileInfoRows puts in the section's subtitle.
Fields attachmentFields(const QList<MediaFileAttachment> &attachments)
{
    Fields f;
    for (const MediaFileAttachment &a : attachments) {
        QStringList value;
        for (const auto *part : {&a.mimeType, &a.codec}) {
            if (*part && !(*part)->isEmpty())
                value << **part;
        }
        // Without a file name the index serves as the label, for example "#3"; a missing index
        // counts as 0.
        f << FileInfoField{.label = a.fileName && !a.fileName->isEmpty()
                                   ? *a.fileName
                                   : QStringLiteral("#") + QString::number(a.index.value_or(0)),
                           .value = value.join(QStringLiteral(" · "))};
    }
    return f;
}

// Translates by name, so the two enums need not share their numbers. QML compares against RowKind,
// and a new row kind needs a case here or it arrives as a gap.
FileInfoBottomSheetState::RowKind rowKindForQml(FileInfoRow::Kind kind)
{
    using RowKind = FileInfoBottomSheetState::RowKind;
    switch (kind) {
    case FileInfoRow::Kind::headline:
        return RowKind::headline;
    case FileInfoRow::Kind::versionHeader:
        return RowKind::versionHeader;
    case FileInfoRow::Kind::section:
        return RowKind::section;
    case FileInfoRow::Kind::noStreams:
        return RowKind::noStreams;
    case FileInfoRow::Kind::gap:
        break;
    }
    return RowKind::gap;
}

} // namespace

FileInfoClockStyle systemClockStyle()
{
    return {.use24h = platformUses24HourClock()};
}

// Cuts the query out, drops the sign-in pairs and puts the rest back in the same order.
// "/a?x=1&api_key=k#f" becomes "/a?x=1#f", and "/a?api_key=k" becomes "/a". Running it on its own
// result changes nothing, so callers may apply it twice.
QString withoutTokenParameters(const QString &url)
{
    const qsizetype query = url.indexOf(QLatin1Char('?'));
    if (query < 0)
        return url;
    // The search starts at the query, and without a fragment the end of the text takes its place.
    // The last step then appends an empty string, with no special case needed.
    qsizetype fragment = url.indexOf(QLatin1Char('#'), query);
    if (fragment < 0)
        fragment = url.size();
    // The names must be in lower case here, because the name taken from the query is lowered
    // before the lookup.
    static const QStringList secret{QStringLiteral("api_key"), QStringLiteral("apikey"), QStringLiteral("x-plex-token"),
                                    QStringLiteral("x-emby-token")};
    QStringList kept;
    for (const QString &pair : url.mid(query + 1, fragment - query - 1).split(QLatin1Char('&'))) {
        // The name is the text before the first "="; a pair without "=" is all name. Only this
        // copy is trimmed and lowered, so a kept pair goes back with its own spelling.
        const QString name = pair.section(QLatin1Char('='), 0, 0).trimmed().toLower();
        if (!secret.contains(name))
            kept << pair;
    }
    // Empty pairs come from "a=1&&b=2" or from a bare "?". With them gone, an empty list means
    // that no "?" is written either.
    kept.removeAll(QString());
    QString out = url.left(query);
    if (!kept.isEmpty())
        out += QLatin1Char('?') + kept.join(QLatin1Char('&'));
    return out + url.mid(fragment);
}

// At exactly 456 there are two columns of (456 - 16) / 2 = 220 each; at 455 the field gets the
// full 455.
double fileInfoFieldWidth(double availableWidth, bool wide)
{
    if (wide || availableWidth < 456)
        return availableWidth;
    return (availableWidth - 16) / 2;
}

// Produces the whole sheet from top to bottom. Per version the order is header, overview, files
// with their streams, attachments and delivery. Without versions the result is the headline alone,
// or an empty list if the title is empty too.
QList<FileInfoRow> fileInfoRows(const MediaFileInfo &info, const QString &title, const i18n::Translations &texts,
                                FileInfoClockStyle clock)
{
    const auto *t = texts.fileInfo();
    QList<FileInfoRow> rows;
    // The chips describe the first version even when there are more. The emptiness test must stay,
    // since first() requires a non-empty list.
    if (!title.isEmpty())
        rows << FileInfoRow{.kind = FileInfoRow::Kind::headline,
                            .text = title,
                            .chips = info.versions.isEmpty() ? QStringList() : summaryChips(info.versions.first())};
    const int versions = int(info.versions.size());
    for (int i = 0; i < versions; ++i) {
        const MediaFileVersion &v = info.versions[i];
        // The counter is useful only among several versions, so a single one starts directly with
        // its overview.
        if (versions > 1)
            rows << FileInfoRow{.kind = FileInfoRow::Kind::versionHeader,
                                .text = t->versionCounter({.index = i + 1, .count = versions}),
                                .secondary = v.title.value_or(QString())};
        addSection(
                rows,
                FileInfoSection{.title = t->overview(), .icon = glyphs::overview, .fields = overviewFields(v, texts)});
        const int parts = int(v.parts.size());
        for (int j = 0; j < parts; ++j)
            addPart(rows, v.parts[j], j, parts, texts);
        if (!v.attachments.isEmpty())
            addSection(rows,
                       FileInfoSection{.title = t->attachments(),
                                       .icon = glyphs::attachments,
                                       .subtitle = QString::number(v.attachments.size()),
                                       .fields = attachmentFields(v.attachments)});
        addSection(rows,
                   FileInfoSection{.title = t->delivery(),
                                   .icon = glyphs::delivery,
                                   .fields = deliveryFields(v, texts, clock)});
        // The gap stands between versions and not after the last one: two versions have one gap, a
        // single version has none.
        if (i < versions - 1)
            rows << FileInfoRow{.kind = FileInfoRow::Kind::gap};
    }
    return rows;
}

namespace {

class SystemClipboard final : public FileInfoClipboard
{
public:
    bool write(const QString &text) override
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!clipboard)
            return false;
        clipboard->setText(text, QClipboard::Clipboard);
        // QClipboard::setText reports no result, so the text is read back, and a write that did
        // not take effect is answered with false.
        return clipboard->text(QClipboard::Clipboard) == text;
    }
};

} // namespace

FileInfoBottomSheetState::FileInfoBottomSheetState(QQuickItem *parent) : QQuickItem(parent)
{
    // The model is made once and kept, as the rows property is declared CONSTANT: changes must
    // reach QML through the model's content, not through another model.
    m_rowModel = followedRows(this, &FileInfoBottomSheetState::rows, &FileInfoBottomSheetState::rowsChanged);
}

// Replaces the whole list. The translations are not kept, so the message that copyPath shows later
// is fetched now.
void FileInfoBottomSheetState::setFileInfo(MediaFileInfo info, QString title, const i18n::Translations &texts,
                                           FileInfoClockStyle clock)
{
    m_rows = fileInfoRows(info, title, texts, clock);
    m_copiedText = texts.fileInfo()->pathCopied();
    // Must come after m_rows is replaced, because the model reads rows() in answer to this signal.
    Q_EMIT rowsChanged();
}

QVariantList FileInfoBottomSheetState::rows() const
{
    QVariantList list;
    for (const FileInfoRow &row : m_rows) {
        // For section rows the chips set here are replaced below by the section's own; the other
        // kinds keep those of the row.
        QVariantMap map{{QStringLiteral("kind"), int(rowKindForQml(row.kind))},
                        {QStringLiteral("text"), row.text},
                        {QStringLiteral("secondary"), row.secondary},
                        {QStringLiteral("chips"), row.chips}};
        if (row.kind == FileInfoRow::Kind::section) {
            const FileInfoSection &s = row.section;
            QVariantList fields;
            for (const FileInfoField &f : s.fields)
                fields << QVariantMap{{QStringLiteral("label"), f.label},
                                      {QStringLiteral("value"), f.value},
                                      {QStringLiteral("monospace"), f.monospace},
                                      {QStringLiteral("wide"), f.wide}};
            map.insert(QStringLiteral("title"), s.title);
            map.insert(QStringLiteral("icon"), int(s.icon.codePoint));
            map.insert(QStringLiteral("subtitle"), s.subtitle);
            map.insert(QStringLiteral("chips"), s.chips);
            // An unset path goes to QML as an empty string, so the value there has one type.
            map.insert(QStringLiteral("path"), s.path.value_or(QString()));
            map.insert(QStringLiteral("fields"), fields);
        }
        list << map;
    }
    return list;
}

// The rows already hold cleaned paths, but QML may pass in other text, so the sign-in parameters
// are removed here again. A failed write ends without a message, so success is not reported for a
// path that was not placed.
void FileInfoBottomSheetState::copyPath(const QString &path)
{
    SystemClipboard system;
    // The clipboard set through setClipboard is borrowed and must stay alive as long as it is set
    // here; without one, a temporary system clipboard serves this single call.
    FileInfoClipboard &clipboard = m_clipboard ? *m_clipboard : system;
    if (!clipboard.write(withoutTokenParameters(path)))
        return;
    // The write is synchronous; a sheet closed meanwhile is no longer visible.
    if (!isVisible() || !window())
        return;
    if (m_snackBar)
        m_snackBar(m_copiedText);
    else
        showSuccessSnackBar(this, m_copiedText);
}

namespace {

// The content of the sheet being made: its page is made synchronously while
// the presenter shows it (by the sheet host or by the modal sheet's loader),
// and takes the content as its state completes. The engine making the page
// holds the content meanwhile, under this property.
struct PendingSheetContent
{
    MediaFileInfo info;
    QString title;
    // Borrowed from the caller of showFileInfoBottomSheet and not null whenever the engine holds
    // this content; componentComplete reads through it without a test.
    const i18n::Translations *texts = nullptr;
};
// The name of a dynamic property that holds a plain pointer. Setting, reading and clearing must
// use this same name and the same pointed-to type, because the cast from void pointer checks
// nothing.
constexpr char kPendingSheetContent[] = "zorvanPendingFileInfoSheet";

} // namespace

// Fills the state when the page was made by showFileInfoBottomSheet. Made in another way it finds
// no pending content and stays empty until setFileInfo is called.
void FileInfoBottomSheetState::componentComplete()
{
    QQuickItem::componentComplete();
    QQmlEngine *engine = qmlEngine(this);
    if (!engine)
        return;
    auto *pending = static_cast<PendingSheetContent *>(engine->property(kPendingSheetContent).value<void *>());
    if (!pending)
        return;
    // Cleared before the content is moved out, so that a second state completing on this engine
    // cannot pick up the emptied strings and lists.
    engine->setProperty(kPendingSheetContent, QVariant());
    setFileInfo(std::move(pending->info), std::move(pending->title), *pending->texts);
}

// Runs until the sheet is closed, and its frame owns the component and the pending content. A
// missing context or engine is reported as a StateError, which the caller receives when it awaits
// the task.
QCoro::Task<void> showFileInfoBottomSheet(QQuickItem *context, MediaFileInfo info, QString title,
                                          const i18n::Translations &texts)
{
    QQmlEngine *engine = context ? qmlEngine(context) : nullptr;
    if (!engine)
        throw StateError(QStringLiteral("The file information sheet's caller is not part of a QML scene"));
    QQmlComponent builder(engine, widgetsFile(QStringLiteral("sheets/FileInfoBottomSheet.qml")));
    PendingSheetContent pending{.info = std::move(info), .title = std::move(title), .texts = &texts};
    engine->setProperty(kPendingSheetContent, QVariant::fromValue(static_cast<void *>(&pending)));
    // Kept in a variable instead of being awaited at once: QCoro starts the task right here, the
    // page is made during this call, and the property has to be cleared before this coroutine
    // suspends.
    QCoro::Task<QVariant> shown =
            OverlaySheetController::showAdaptive(context, builder, AdaptiveSheetOptions{.isScrollControlled = true});
    // Covers a page that took nothing. Left in place, the pointer would dangle once this frame
    // ends, and until then another state on the engine could take the content.
    engine->setProperty(kPendingSheetContent, QVariant());
    co_await std::move(shown);
}

} // namespace zorvan
