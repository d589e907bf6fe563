/*
 * Loads a Plex item into an edit draft, describes its form and writes the changes back through
 * PlexClient. Values travel by key: load stores them, buildSchema creates fields with the same
 * keys, and the save methods turn the keys back into request members. There are three ways to
 * write: save sends changed texts and tags in one request, saveImmediateField sends one
 * preference, and the artwork methods act on the server without changing the draft. After an
 * artwork change, syncReloadedItem is what brings the new image paths into the draft. The static
 * kind tables decide which tags and preferences take part.
 */
#include "app/services/metadata_edit/plex_metadata_edit_adapter.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/services/plex/plex_client.h"
#include "app/services/plex/plex_client/parts/metadata_edit.h"
#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/language_codes.h"

namespace zorvan {

namespace {

// Marks the keys of per-item preferences. load and choice put it in front of the id, and
// saveImmediateField strips it again.
const QString prefPrefix = QStringLiteral("pref:");

// The artwork kinds of a Plex item and the item paths they show.
const QString posters = QStringLiteral("posters");
const QString arts = QStringLiteral("arts");
const QString clearLogos = QStringLiteral("clearLogos");
const QString squareArts = QStringLiteral("squareArts");

// The basic text keys, in the order a save names them.
const char *const textKeys[] = {"title",         "titleSort", "originalTitle", "originallyAvailableAt",
                                "contentRating", "studio",    "tagline",       "summary"};

// The regional codes offered in every language menu; the order here is the order shown.
const char *const metadataLanguages[] = {
        "ar-SA", "bg-BG", "ca-ES", "zh-CN", "zh-HK", "zh-TW", "hr-HR", "cs-CZ", "da-DK", "nl-NL", "en-US", "en-AU",
        "en-CA", "en-GB", "et-EE", "fi-FI", "fr-FR", "fr-CA", "de-DE", "el-GR", "he-IL", "hi-IN", "hu-HU", "is-IS",
        "id-ID", "it-IT", "ja-JP", "ko-KR", "lv-LV", "lt-LT", "nb-NO", "fa-IR", "pl-PL", "pt-BR", "pt-PT", "ro-RO",
        "ru-RU", "sk-SK", "es-ES", "es-MX", "sv-SE", "th-TH", "tr-TR", "uk-UA", "vi-VN"};
// Codes without a region, put ahead of the regional ones in the audio and subtitle menus only.
const char *const audioLanguagesHead[] = {"en", "ja", "fr", "de", "it", "es", "pt", "ru", "ar"};

MetadataEditOption option(const char *value, QString label)
{
    return MetadataEditOption{QString::fromLatin1(value), std::move(label)};
}

// Builds a preference field: the id "flattenSeasons" becomes the key "pref:flattenSeasons".
// Immediate mode matches saveImmediateField, which accepts just such keys; save never looks at
// them.
MetadataEditField choice(const QString &id, QString label, QList<MetadataEditOption> options)
{
    return MetadataEditField{.key = prefPrefix + id,
                             .label = std::move(label),
                             .type = MetadataEditFieldType::choice,
                             .saveMode = MetadataEditSaveMode::immediate,
                             .options = std::move(options)};
}

QList<MetadataEditOption> languageOptions(const QString &defaultLabel, bool withAudioHead)
{
    // The first entry has the empty text as its value and stands for the default. With the 45
    // regional codes a menu has 46 entries, and with the 9 short codes in front it has 55.
    QList<MetadataEditOption> options{MetadataEditOption{QString(), defaultLabel}};
    const auto add = [&](const char *code) {
        const QString text = QString::fromLatin1(code);
        options.append(MetadataEditOption{text, LanguageCodes::getDisplayName(text)});
    };
    if (withAudioHead) {
        for (const char *code : audioLanguagesHead)
            add(code);
    }
    for (const char *code : metadataLanguages)
        add(code);
    return options;
}

// A missing text becomes the empty text, not none. The two compare as different, so with none a
// user who types something and deletes it again would leave the field marked as changed.
MetadataEditValue textEditValue(const std::optional<QString> &text)
{
    return MetadataEditValue(text.value_or(QString()));
}

MetadataEditValue listValue(const std::optional<QStringList> &list)
{
    return MetadataEditValue(list.value_or(QStringList()));
}

// The four artwork values of an item.
void writeArtworkValues(MetadataEditValues &values, const MediaItem &item)
{
    // The keys come from the same function metadataArtworkFields uses, so each artwork field finds
    // its value. A path the item lacks is stored as none.
    values.insert(metadataArtworkKey(posters), MetadataEditValue(item.thumbPath()));
    values.insert(metadataArtworkKey(arts), MetadataEditValue(item.artPath()));
    values.insert(metadataArtworkKey(clearLogos), MetadataEditValue(item.clearLogoPath()));
    values.insert(metadataArtworkKey(squareArts), MetadataEditValue(item.backgroundSquarePath()));
}

// Maps a tag key to the item's list. Any key not tested here falls through to the labels, so a new
// tag key needs its own branch or it would silently show labels.
const std::optional<QStringList> &tagList(const MediaItem &item, const QString &key)
{
    if (key == u"genre")
        return item.genres();
    if (key == u"director")
        return item.directors();
    if (key == u"writer")
        return item.writers();
    if (key == u"producer")
        return item.producers();
    if (key == u"country")
        return item.countries();
    if (key == u"collection")
        return item.collections();
    return item.labels();
}

// Works like tagList for the keys in textKeys, with the summary as the fall-through.
const std::optional<QString> &basicText(const MediaItem &item, const QString &key)
{
    if (key == u"title")
        return item.title();
    if (key == u"titleSort")
        return item.titleSort();
    if (key == u"originalTitle")
        return item.originalTitle();
    if (key == u"originallyAvailableAt")
        return item.originallyAvailableAt();
    if (key == u"contentRating")
        return item.contentRating();
    if (key == u"studio")
        return item.studio();
    if (key == u"tagline")
        return item.tagline();
    return item.summary();
}

// Reads a library id as the number an edit request needs: "12" gives 12, while a missing id or a
// text such as "abc" gives nothing, which save treats as a reason to stop.
std::optional<int> sectionNumber(const std::optional<QString> &libraryId)
{
    if (!libraryId)
        return std::nullopt;
    bool ok = false;
    const int section = libraryId->trimmed().toInt(&ok);
    return ok ? std::optional<int>(section) : std::nullopt;
}

// Reads a member that may be a text or an integer: 42 comes back as "42". A missing member and one
// of another type, such as a fraction or null, both give the empty text, so callers need a single
// check.
QString jsonText(const Json &entry, const char *member)
{
    const auto it = entry.find(member);
    if (it == entry.end())
        return QString();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return QString::number(it->get<qint64>());
    return QString();
}

} // namespace

PlexMetadataEditAdapter::PlexMetadataEditAdapter(std::shared_ptr<PlexClient> client, const i18n::Translations &texts)
    : MetadataEditAdapter(texts), m_client(std::move(client))
{}

bool PlexMetadataEditAdapter::kindSupported(MediaKind kind)
{
    return kind == MediaKind::movie || kind == MediaKind::show || kind == MediaKind::season
            || kind == MediaKind::episode;
}

// Gives the number save puts into the edit's type. It is non-zero for exactly the four kinds
// kindSupported accepts.
int PlexMetadataEditAdapter::typeCode(MediaKind kind)
{
    switch (kind) {
    case MediaKind::movie:
        return 1;
    case MediaKind::show:
        return 2;
    case MediaKind::season:
        return 3;
    case MediaKind::episode:
        return 4;
    default:
        return 0;
    }
}

// Decides both which tag fields are shown and which tags save compares. load stores all seven
// lists whatever the kind, so a list left out here stays in the draft but is never sent.
QStringList PlexMetadataEditAdapter::tagKeys(MediaKind kind)
{
    if (kind == MediaKind::movie || kind == MediaKind::show) {
        return {QStringLiteral("genre"),    QStringLiteral("director"), QStringLiteral("writer"),
                QStringLiteral("producer"), QStringLiteral("country"),  QStringLiteral("collection"),
                QStringLiteral("label")};
    }
    if (kind == MediaKind::episode)
        return {QStringLiteral("director"), QStringLiteral("writer")};
    return {};
}

// The ids load fills in: 10 for a show, 2 for a movie, 3 for a season. They have to match the
// fields of advancedFields, because a field whose id is missing here would have no value in the
// draft.
QStringList PlexMetadataEditAdapter::preferenceIds(MediaKind kind)
{
    QStringList ids;
    if (kind == MediaKind::show) {
        ids << QStringLiteral("episodeSort") << QStringLiteral("autoDeletionItemPolicyUnwatchedLibrary")
            << QStringLiteral("autoDeletionItemPolicyWatchedLibrary") << QStringLiteral("flattenSeasons")
            << QStringLiteral("showOrdering");
    }
    if (kind == MediaKind::show || kind == MediaKind::movie)
        ids << QStringLiteral("languageOverride") << QStringLiteral("useOriginalTitle");
    if (kind == MediaKind::show || kind == MediaKind::season)
        ids << QStringLiteral("audioLanguage") << QStringLiteral("subtitleLanguage") << QStringLiteral("subtitleMode");
    return ids;
}

std::shared_ptr<MediaServerClient> PlexMetadataEditAdapter::client() const
{
    return m_client;
}

// Builds the preference fields of a kind. The option values are texts because preferences are
// loaded and saved as texts, and a current value can only match an option spelled the same way.
QList<MetadataEditField> PlexMetadataEditAdapter::advancedFields(MediaKind kind) const
{
    const auto *t = texts().metadataEdit();
    const auto *common = texts().common();
    const QString libraryDefault = t->libraryDefault();
    const auto metadataLanguageFields = [&](QList<MetadataEditField> &fields) {
        fields.append(choice(QStringLiteral("languageOverride"), t->metadataLanguage(),
                             languageOptions(libraryDefault, false)));
        fields.append(choice(QStringLiteral("useOriginalTitle"), t->useOriginalTitle(),
                             {option("-1", libraryDefault), option("0", common->no()), option("1", common->yes())}));
    };
    // The default label is a parameter because the fallback differs: a show falls back to the
    // account's setting, a season to that of its series.
    const auto audioSubtitleFields = [&](QList<MetadataEditField> &fields, const QString &defaultLabel) {
        fields.append(choice(QStringLiteral("audioLanguage"), t->preferredAudioLanguage(),
                             languageOptions(defaultLabel, true)));
        fields.append(choice(QStringLiteral("subtitleLanguage"), t->preferredSubtitleLanguage(),
                             languageOptions(defaultLabel, true)));
        fields.append(choice(QStringLiteral("subtitleMode"), t->subtitleMode(),
                             {option("-1", defaultLabel), option("0", t->manuallySelected()),
                              option("1", t->shownWithForeignAudio()), option("2", t->alwaysEnabled())}));
    };

    QList<MetadataEditField> fields;
    if (kind == MediaKind::show) {
        fields.append(
                choice(QStringLiteral("episodeSort"), t->episodeSorting(),
                       {option("-1", libraryDefault), option("0", t->oldestFirst()), option("1", t->newestFirst())}));
        // The sign carries the meaning: 5 keeps the latest five episodes, -7 those added in the
        // past seven days, and 0 keeps all of them.
        fields.append(
                choice(QStringLiteral("autoDeletionItemPolicyUnwatchedLibrary"), t->keep(),
                       {option("0", t->allEpisodes()), option("5", t->latestEpisodes({.count = QStringLiteral("5")})),
                        option("3", t->latestEpisodes({.count = QStringLiteral("3")})), option("1", t->latestEpisode()),
                        option("-3", t->episodesAddedPastDays({.count = QStringLiteral("3")})),
                        option("-7", t->episodesAddedPastDays({.count = QStringLiteral("7")})),
                        option("-30", t->episodesAddedPastDays({.count = QStringLiteral("30")}))}));
        // The values 1, 7 and 30 are days, but 100 is not: it selects deletion on the next
        // refresh.
        fields.append(choice(QStringLiteral("autoDeletionItemPolicyWatchedLibrary"), t->deleteAfterPlaying(),
                             {option("0", t->never()), option("1", t->afterADay()), option("7", t->afterAWeek()),
                              option("30", t->afterAMonth()), option("100", t->onNextRefresh())}));
        // The value answers whether seasons are flattened, so 1 goes with "hide" and 0 with
        // "show".
        fields.append(choice(QStringLiteral("flattenSeasons"), t->seasons(),
                             {option("-1", libraryDefault), option("0", t->show()), option("1", t->hide())}));
        // The default is the empty text here, not "-1" as in the other library defaults of this
        // list.
        fields.append(choice(QStringLiteral("showOrdering"), t->episodeOrdering(),
                             {option("", libraryDefault), option("tmdbAiring", t->tmdbAiring()),
                              option("tvdbAiring", t->tvdbAiring()), option("tvdbAbsolute", t->tvdbAbsolute())}));
        metadataLanguageFields(fields);
        audioSubtitleFields(fields, t->accountDefault());
    } else if (kind == MediaKind::movie) {
        metadataLanguageFields(fields);
    } else if (kind == MediaKind::season) {
        audioSubtitleFields(fields, t->seriesDefault());
    }
    return fields;
}

QList<MetadataEditSection> PlexMetadataEditAdapter::buildSchema(const MetadataEditDraft &draft) const
{
    const auto *t = texts().metadataEdit();
    const MediaKind kind = draft.item.kind();
    QList<MetadataEditSection> sections;
    sections.append(
            MetadataEditSection{t->basicInfo(), metadataBasicFields(texts(), kind, MetadataEditFieldType::text)});

    const QStringList tags = tagKeys(kind);
    // A season has no tag keys and so gets no tag section.
    if (!tags.isEmpty()) {
        const std::pair<const char *, QString> labels[] = {{"genre", t->genre()},     {"director", t->director()},
                                                           {"writer", t->writer()},   {"producer", t->producer()},
                                                           {"country", t->country()}, {"collection", t->collection()},
                                                           {"label", t->label()}};
        QList<MetadataEditField> fields;
        for (const QString &key : tags) {
            QString label;
            // A key without an entry in `labels` would get an empty label, so a key added to
            // tagKeys needs one here too.
            for (const auto &[name, text] : labels) {
                if (key == QLatin1String(name))
                    label = text;
            }
            fields.append(MetadataEditField{.key = key,
                                            .label = label,
                                            .type = MetadataEditFieldType::stringList,
                                            .saveMode = MetadataEditSaveMode::draft});
        }
        sections.append(MetadataEditSection{t->tags(), fields});
    }

    // These names serve as key suffix and as the artwork kind sent to the server. A movie or show
    // ends up with four artwork fields, an episode with two and a season with the poster alone.
    MetadataArtworkKinds artworkKinds{.poster = posters,
                                      .background = arts,
                                      .logo = clearLogos,
                                      .logoKinds = {MediaKind::movie, MediaKind::show, MediaKind::collection},
                                      .squareKey = squareArts};
    sections.append(MetadataEditSection{t->artwork(), metadataArtworkFields(texts(), kind, artworkKinds)});

    // Episodes have no preference ids, and load does not request preferences for them either.
    if (kind != MediaKind::episode)
        sections.append(MetadataEditSection{t->advancedSettings(), advancedFields(kind)});
    return sections;
}

QCoro::Task<std::shared_ptr<MetadataEditDraft>> PlexMetadataEditAdapter::load(MediaItem item)
{
    // Keeps the adapter alive while the coroutine is suspended, even if the caller lets go of it
    // meanwhile. For the same reason the arguments are taken by value: a reference could dangle
    // after the first co_await.
    const auto self = shared_from_this();
    MediaItem loaded = item;
    // A list entry may lack these two: without the summary the form would show a blank one, and
    // without the library id save has no section number. If the fetch finds nothing, the item as
    // passed in is used.
    if (!item.summary() || !item.libraryId()) {
        if (const std::optional<MediaItem> fetched = co_await m_client->fetchItem(item.id()))
            loaded = *fetched;
    }

    const MediaKind kind = item.kind();
    QMap<QString, QString> prefs;
    if (kind != MediaKind::episode) {
        try {
            prefs = co_await m_client->metadataEditor().getMetadataPrefs(loaded.id());
        } catch (const MediaServerHttpException &error) {
            // A cancelled request ends the whole load instead of opening an editor without
            // preferences.
            if (error.type() == MediaServerHttpErrorType::cancelled)
                throw;
            appLogger(lcServers())
                    .warning(QStringLiteral(
                                     "Failed to load Plex metadata preferences; continuing without advanced values"),
                             errorText(std::current_exception()));
        } catch (...) {
            // Other errors are treated like HTTP ones: `prefs` stays empty, every preference value
            // becomes none, and the texts, tags and artwork can still be edited.
            appLogger(lcServers())
                    .warning(QStringLiteral(
                                     "Failed to load Plex metadata preferences; continuing without advanced values"),
                             errorText(std::current_exception()));
        }
    }

    MetadataEditValues values;
    // All eight texts are stored whatever the kind. Those without a field on the form stay equal
    // to the baseline, so save skips them.
    for (const char *key : textKeys) {
        const QString name = QString::fromLatin1(key);
        values.insert(name, textEditValue(basicText(loaded, name)));
    }
    for (const char *key : {"genre", "director", "writer", "producer", "country", "collection", "label"}) {
        const QString name = QString::fromLatin1(key);
        values.insert(name, listValue(tagList(loaded, name)));
    }
    writeArtworkValues(values, loaded);
    // A preference the server did not return is stored as none, which keeps it apart from one
    // returned as the empty text.
    for (const QString &id : preferenceIds(kind)) {
        const auto found = prefs.constFind(id);
        values.insert(prefPrefix + id,
                      found == prefs.constEnd() ? MetadataEditValue() : MetadataEditValue(found.value()));
    }
    // Both items are kept: later calls take the id and kind from the one passed in, while the
    // loaded one supplies the library id.
    co_return std::make_shared<MetadataEditDraft>(item, loaded, std::move(values));
}

QCoro::Task<bool> PlexMetadataEditAdapter::save(std::shared_ptr<MetadataEditDraft> draft)
{
    const auto self = shared_from_this();
    // The loaded item is asked first since it may have been fetched in full; the item passed in is
    // the fallback. Without a number from either, save returns false before any request and leaves
    // the draft as it was.
    std::optional<int> section = sectionNumber(draft->loadedItem.libraryId());
    if (!section)
        section = sectionNumber(draft->item.libraryId());
    if (!section)
        co_return false;

    const MediaKind kind = draft->item.kind();
    PlexMetadataEdit edit;
    edit.type = typeCode(kind);
    edit.itemId = draft->item.id();
    edit.librarySectionId = *section;
    // Slots and textKeys are matched by position, so a change to one order must be made in the
    // other, or a text lands in the wrong member. The pointers lead into `edit`, which is why it
    // is moved away only after they have been used.
    std::optional<QString> *const textSlots[] = {
            &edit.title,         &edit.titleSort, &edit.originalTitle, &edit.originallyAvailableAt,
            &edit.contentRating, &edit.studio,    &edit.tagline,       &edit.summary};
    for (std::size_t i = 0; i < std::size(textKeys); ++i) {
        const QString key = QString::fromLatin1(textKeys[i]);
        // An unset slot means the text was not changed, a set one holds the new text. Clearing a
        // tagline from "Old" to "" therefore fills the slot with the empty text instead of leaving
        // it unset.
        if (draft->fieldChanged(key))
            *textSlots[i] = draft->value(key).textOr();
    }
    for (const QString &key : tagKeys(kind)) {
        const MetadataEditValue current = draft->value(key);
        const MetadataEditValue baseline = draft->baselineValues.value(key);
        // Tags that were only reordered or repeated are not sent. When the sets do differ, both
        // complete lists go along: adding Comedy to [Drama] passes [Drama, Comedy] and [Drama],
        // not just the addition.
        if (!metadataEditStringListEquals(current, baseline))
            edit.tagChanges.append({key, PlexTagChange{metadataStringList(current), metadataStringList(baseline)}});
    }

    const bool saved = co_await m_client->metadataEditor().updateMetadata(std::move(edit));
    // The baseline moves only after the server has accepted the edit, so after a failed save the
    // same fields still count as changed and can be sent again.
    if (saved)
        draft->acceptChanges();
    co_return saved;
}

QCoro::Task<bool> PlexMetadataEditAdapter::saveImmediateField(std::shared_ptr<MetadataEditDraft> draft,
                                                              MetadataEditField field, QString value)
{
    const auto self = shared_from_this();
    // Any other key, such as "title", is a caller's mistake; the exception reaches whoever awaits
    // the task, and no request is made.
    if (!field.key.startsWith(prefPrefix))
        throw ArgumentError(QStringLiteral("Only preference fields are saved one by one: ") + field.key);
    // "pref:showOrdering" becomes "showOrdering", the id under which load looked the value up.
    const QString id = field.key.mid(prefPrefix.size());
    QList<std::pair<QString, QString>> prefs{{id, value}};
    const bool saved = co_await m_client->metadataEditor().updateMetadataPrefs(draft->item.id(), std::move(prefs));
    // Moves the baseline of this field alone. Accepting all changes here would make unsaved texts
    // and tags look saved, and save would then skip them.
    if (saved)
        draft->acceptFieldValue(field.key, value);
    co_return saved;
}

void PlexMetadataEditAdapter::syncReloadedItem(MetadataEditDraft &draft, const MediaItem &item) const
{
    // Only the loaded item and the four artwork values are replaced, so texts and tags being
    // edited survive the reload. The baseline keeps the old paths, which does not affect save, as
    // it reads no artwork keys.
    draft.loadedItem = item;
    writeArtworkValues(draft.values, item);
}

QCoro::Task<QList<MetadataArtworkOption>>
PlexMetadataEditAdapter::fetchArtwork(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field)
{
    const auto self = shared_from_this();
    QList<MetadataArtworkOption> options;
    if (!field.artwork)
        co_return options;
    const QList<Json> entries =
            co_await m_client->metadataEditor().getAvailableArtwork(draft->item.id(), field.artwork->artworkKind);
    for (const Json &entry : entries) {
        // "ratingKey" is preferred as the address to apply and "key" is the substitute. An entry
        // with neither could not be applied and is left out.
        QString url = jsonText(entry, "ratingKey");
        if (url.isEmpty())
            url = jsonText(entry, "key");
        if (url.isEmpty())
            continue;
        QString thumb = jsonText(entry, "thumb");
        const auto selected = entry.find("selected");
        // Without a thumbnail the grid shows the image itself. The mark counts only as a JSON
        // boolean: a number 1 or a text "true" leaves the option unselected.
        options.append(MetadataArtworkOption{.thumbUrl = thumb.isEmpty() ? url : thumb,
                                             .url = url,
                                             .selected = selected != entry.end() && selected->is_boolean()
                                                     && selected->get<bool>()});
    }
    co_return options;
}

QCoro::Task<bool> PlexMetadataEditAdapter::applyArtworkFromUrl(std::shared_ptr<MetadataEditDraft> draft,
                                                               MetadataEditField field, QString url)
{
    const auto self = shared_from_this();
    // Trimmed before the check, so a url of nothing but spaces returns false without a request.
    const QString trimmed = url.trimmed();
    if (!field.artwork || field.artwork->artworkKind.isEmpty() || trimmed.isEmpty())
        co_return false;
    co_return co_await m_client->metadataEditor().setArtworkFromUrl(draft->item.id(), field.artwork->artworkKind,
                                                                    trimmed);
}

// Sends the image bytes as they are; the last parameter is unnamed because it is not needed here.
// Like applyArtworkFromUrl it leaves the draft alone, so the new path appears only once the item
// is reloaded and passed to syncReloadedItem.
QCoro::Task<bool> PlexMetadataEditAdapter::uploadArtwork(std::shared_ptr<MetadataEditDraft> draft,
                                                         MetadataEditField field, QByteArray bytes, QString)
{
    const auto self = shared_from_this();
    // A field without artwork, an empty kind or an empty image is refused before anything is sent.
    if (!field.artwork || field.artwork->artworkKind.isEmpty() || bytes.isEmpty())
        co_return false;
    co_return co_await m_client->metadataEditor().uploadArtwork(draft->item.id(), field.artwork->artworkKind,
                                                                std::move(bytes));
}

} // namespace zorvan
