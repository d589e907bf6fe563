/*
 * Carries an item's metadata from a Jellyfin or Emby server into an edit draft and back. Loading
 * reads the server's JSON into form values, with the known MediaItem filling some gaps, and stores
 * the JSON in the draft. Saving copies that JSON, normalises it, writes the changed fields over it
 * and sends the result, which becomes the stored JSON for the next save. The field keys tie the
 * steps together: form, loader and body builder must spell them alike. Artwork takes its own path,
 * straight from a chosen URL or uploaded bytes to the server, without passing through the body.
 */
#include "app/services/metadata_edit/jellyfin_metadata_edit_adapter.h"

#include "app/i18n/translations.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/utils/errors.h"
#include "app/utils/json/jellyfin_time.h"
#include "app/utils/json/json_utils.h"

#include <array>

namespace zorvan {

namespace {

// These names build the draft's artwork keys as well as the artwork kinds of the form, so both
// uses must share the same constants.
const QString primary = QStringLiteral("Primary");
const QString backdrop = QStringLiteral("Backdrop");
const QString logo = QStringLiteral("Logo");

// The person types the tag fields edit, in the order a save rebuilds them.
struct PersonField
{
    // The draft's field key, paired below with the value that the server's "Type" member holds for
    // the same people.
    const char *key;
    const char *type;
};
constexpr std::array<PersonField, 3> personFields{
        {{"director", "Director"}, {"writer", "Writer"}, {"producer", "Producer"}}};

Json jsonTextJellyfinMetadataEditAdapter(const QString &text)
{
    return Json(text.toStdString());
}

// The caller must have checked is_string() first: get_ref throws on a value of any other type.
QString qText(const Json &value)
{
    return QString::fromStdString(value.get_ref<const std::string &>());
}

// A text member: none when absent or null; anything but a text fails the load.
std::optional<QString> textMember(const Json &raw, const char *name)
{
    // Null counts as absent so that load can use its fallback, while an empty text is returned as
    // a present value.
    const Json *value = findMember(raw, name);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_string())
        throw TypeError(QStringLiteral("MediaBrowser item member %1 is not a text").arg(QLatin1String(name)));
    return qText(*value);
}

// metadataStringList over a JSON value.
QStringList stringListOf(const Json *value)
{
    // Accepts an array or a single text, so "Drama" and ["Drama"] give the same list. Elements
    // that are not texts or are blank are skipped instead of failing: [" Drama ", 5, ""] gives
    // just "Drama". A null value ends as an empty list because the lambda rejects it.
    QStringList out;
    if (!value)
        return out;
    const auto take = [&](const Json &element) {
        if (!element.is_string())
            return;
        const QString trimmed = qText(element).trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    };
    if (value->is_array()) {
        for (const Json &element : *value)
            take(element);
    } else {
        take(*value);
    }
    return out;
}

// A missing or non-text name comes back empty, which the list readers below take as a reason to
// skip the object.
QString trimmedName(const Json &object)
{
    const Json *name = findMember(object, "Name");
    return name && name->is_string() ? qText(*name).trimmed() : QString();
}

// The trimmed non-empty names of a member's object elements.
QStringList namesOf(const Json *value)
{
    QStringList out;
    if (!value || !value->is_array())
        return out;
    for (const Json &element : *value) {
        if (!element.is_object())
            continue;
        const QString name = trimmedName(element);
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

// Case is ignored, so a person typed "director" is found for "Director". A person without a text
// type matches nothing and is therefore left alone by a save.
bool hasType(const Json &person, const char *type)
{
    const Json *value = findMember(person, "Type");
    return value && value->is_string() && qText(*value).compare(QLatin1String(type), Qt::CaseInsensitive) == 0;
}

// Keeps the server's order and any repeated names; the save side can match repeats one by one.
QStringList personNames(const Json *people, const char *type)
{
    QStringList out;
    if (!people || !people->is_array())
        return out;
    for (const Json &person : *people) {
        if (!person.is_object() || !hasType(person, type))
            continue;
        const QString name = trimmedName(person);
        if (!name.isEmpty())
            out.append(name);
    }
    return out;
}

Json stringArray(const QStringList &texts)
{
    Json out = Json::array();
    for (const QString &text : texts)
        out.push_back(jsonTextJellyfinMetadataEditAdapter(text));
    return out;
}

// Gives an array even when the member is missing or of another type. The matching functions below
// read members of each element without checking that it is an object, so people and studios must
// pass through here before they are matched.
Json objectElements(const Json *value)
{
    Json out = Json::array();
    if (!value || !value->is_array())
        return out;
    for (const Json &element : *value) {
        if (element.is_object())
            out.push_back(element);
    }
    return out;
}

// Turns ["Drama"] into [{"Name": "Drama"}]. The objects carry nothing but the name.
Json namedObjects(const Json &names)
{
    Json out = Json::array();
    for (const Json &name : names)
        out.push_back(Json{{"Name", name}});
    return out;
}

// The existing object matching `name` (trimmed, without regard to case) at a
// position not used yet, renamed; else a new object of the name. `type` is
// written for people.
Json preserveNamedMap(const QList<const Json *> &existing, QList<bool> &used, const QString &newName, const char *type)
{
    // Copying the old object keeps its other members, such as an id, which a new object would
    // lose. With {"Name": "ann lee", "Id": "7"} on the server, the entry "Ann Lee" gives {"Name":
    // "Ann Lee", "Id": "7"}: the draft's spelling wins, the id stays.
    const QString name = newName.trimmed();
    for (qsizetype i = 0; i < existing.size(); ++i) {
        if (used[i] || trimmedName(*existing[i]).compare(name, Qt::CaseInsensitive) != 0)
            continue;
        // Each old object is handed out once. If the name is listed twice and two old objects
        // match, the second entry takes the second object; a third entry would get a new one.
        used[i] = true;
        Json copy = *existing[i];
        copy["Name"] = jsonTextJellyfinMetadataEditAdapter(name);
        if (type)
            copy["Type"] = type;
        return copy;
    }
    Json created{{"Name", jsonTextJellyfinMetadataEditAdapter(name)}};
    if (type)
        created["Type"] = type;
    return created;
}

// People of other types keep their order and come first; those of this type follow in the order of
// the names, and anyone not named is dropped. With actor A, director B, actor C and the names D,
// B, the result is A, C, D, B.
Json replacePeopleOfType(const Json &people, const char *type, const QStringList &names)
{
    Json out = Json::array();
    // The pointers lead into `people`, so that array must not change while they are in use; the
    // result is built in a separate one.
    QList<const Json *> sameType;
    for (const Json &person : people) {
        if (hasType(person, type))
            sameType.append(&person);
        else
            out.push_back(person);
    }
    QList<bool> used(sameType.size(), false);
    for (const QString &name : names)
        out.push_back(preserveNamedMap(sameType, used, name, type));
    return out;
}

// The result follows the order of the names, and studios not named are dropped. The null type
// tells preserveNamedMap to leave any "Type" member as it is.
Json matchedStudios(const Json &studios, const QStringList &names)
{
    QList<const Json *> existing;
    for (const Json &studio : studios)
        existing.append(&studio);
    QList<bool> used(existing.size(), false);
    Json out = Json::array();
    for (const QString &name : names)
        out.push_back(preserveNamedMap(existing, used, name, nullptr));
    return out;
}

// An emptied field is sent as null, so the server gets an explicit clear and not a blank text.
Json trimmedOrNull(const MetadataEditValue &value)
{
    const QString trimmed = value.textOr().trimmed();
    return trimmed.isEmpty() ? Json(nullptr) : jsonTextJellyfinMetadataEditAdapter(trimmed);
}

// Lists are compared as lists and against the draft's baseline, not against the raw item, which
// may hold the same names in another form.
bool listChanged(const MetadataEditDraft &draft, const QString &key)
{
    return !metadataEditStringListEquals(draft.values.value(key), draft.baselineValues.value(key));
}

// Shared by load and syncReloadedItem so that both fill the same keys from the same item paths.
void writeArtworkValuesJellyfinMetadataEditAdapter(MetadataEditValues &values, const MediaItem &item)
{
    values.insert(metadataArtworkKey(primary), MetadataEditValue(item.thumbPath()));
    values.insert(metadataArtworkKey(backdrop), MetadataEditValue(item.artPath()));
    values.insert(metadataArtworkKey(logo), MetadataEditValue(item.clearLogoPath()));
}

bool startsWithBytes(const QByteArray &bytes, std::initializer_list<unsigned char> prefix)
{
    // The length check keeps the indexing below in range for short or empty uploads.
    if (bytes.size() < qsizetype(prefix.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : prefix) {
        // The cast is needed where char is signed: there a byte of 137 reads as -119 and would
        // never equal the expected 137.
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    }
    return true;
}

} // namespace

JellyfinMetadataEditAdapter::JellyfinMetadataEditAdapter(std::shared_ptr<JellyfinClient> client,
                                                         const i18n::Translations &texts)
    : MetadataEditAdapter(texts), m_client(std::move(client))
{}

bool JellyfinMetadataEditAdapter::kindSupported(MediaKind kind)
{
    return kind == MediaKind::movie || kind == MediaKind::show || kind == MediaKind::season
            || kind == MediaKind::episode;
}

std::shared_ptr<MediaServerClient> JellyfinMetadataEditAdapter::client() const
{
    return m_client;
}

// Movies and shows get all six tag fields, episodes only director and writer. A season gets none,
// and the tag section is then left out instead of being shown empty.
QList<MetadataEditSection> JellyfinMetadataEditAdapter::buildSchema(const MetadataEditDraft &draft) const
{
    const auto *t = texts().metadataEdit();
    const MediaKind kind = draft.item.kind();
    QList<MetadataEditSection> sections;
    sections.append(
            MetadataEditSection{t->basicInfo(), metadataBasicFields(texts(), kind, MetadataEditFieldType::stringList)});

    // Each key here must also be filled by load and handled by jellyfinMetadataEditBody. A key the
    // latter does not know could be edited in the form but would never reach the server.
    QList<std::pair<const char *, QString>> tags;
    if (kind == MediaKind::movie || kind == MediaKind::show) {
        tags = {{"genre", t->genre()},       {"director", t->director()}, {"writer", t->writer()},
                {"producer", t->producer()}, {"country", t->country()},   {"label", t->label()}};
    } else if (kind == MediaKind::episode) {
        tags = {{"director", t->director()}, {"writer", t->writer()}};
    }
    if (!tags.isEmpty()) {
        QList<MetadataEditField> fields;
        for (const auto &[key, label] : tags) {
            fields.append(MetadataEditField{.key = QString::fromLatin1(key),
                                            .label = label,
                                            .type = MetadataEditFieldType::stringList,
                                            .saveMode = MetadataEditSaveMode::draft});
        }
        sections.append(MetadataEditSection{t->tags(), fields});
    }

    const MetadataArtworkKinds artworkKinds{.poster = primary, .background = backdrop, .logo = logo};
    sections.append(MetadataEditSection{t->artwork(), metadataArtworkFields(texts(), kind, artworkKinds)});
    return sections;
}

QCoro::Task<std::shared_ptr<MetadataEditDraft>> JellyfinMetadataEditAdapter::load(MediaItem item)
{
    // The coroutine frame holds only a raw `this`, so this pointer keeps the adapter, and with it
    // the client, alive through the suspension. shared_from_this requires that a shared pointer
    // already owns the adapter.
    const auto self = shared_from_this();
    const std::optional<Json> fetched = co_await m_client->metadataEditor().fetchEditableMetadataItem(item.id());
    if (!fetched || !fetched->is_object())
        throw StateError(QStringLiteral("Editable MediaBrowser metadata item is unavailable"));
    const Json &raw = *fetched;

    // The fallback applies only when the server's member is absent or null. An original title of
    // "" stays empty even if the item has one, whereas the list fields below fall back whenever
    // their list is empty.
    const auto textOr = [](const std::optional<QString> &first, const std::optional<QString> &second) {
        return MetadataEditValue(first ? *first : second.value_or(QString()));
    };
    MetadataEditValues values;
    values.insert(QStringLiteral("title"), textOr(textMember(raw, "Name"), item.title()));
    values.insert(QStringLiteral("titleSort"), textOr(textMember(raw, "ForcedSortName"), std::nullopt));
    values.insert(QStringLiteral("originalTitle"), textOr(textMember(raw, "OriginalTitle"), item.originalTitle()));
    values.insert(QStringLiteral("originallyAvailableAt"),
                  textOr(jellyfinIsoToYmd(textMember(raw, "PremiereDate")), item.originallyAvailableAt()));
    values.insert(QStringLiteral("contentRating"), textOr(textMember(raw, "OfficialRating"), item.contentRating()));
    QStringList studios = namesOf(findMember(raw, "Studios"));
    if (studios.isEmpty())
        studios = metadataStringList(MetadataEditValue(item.studio()));
    values.insert(QStringLiteral("studio"), MetadataEditValue(studios));
    // Only one tagline is editable. value(0) gives an empty text for an empty list, and then the
    // item's own tagline stands in.
    QString tagline = stringListOf(findMember(raw, "Taglines")).value(0);
    if (tagline.isEmpty())
        tagline = item.tagline().value_or(QString());
    values.insert(QStringLiteral("tagline"), MetadataEditValue(tagline));
    values.insert(QStringLiteral("summary"), textOr(textMember(raw, "Overview"), item.summary()));

    // Plain names are preferred, and the object form is read only when they give nothing.
    // jellyfinMetadataEditBody uses the same order for genres and tags, so an unedited field and
    // the body sent agree.
    QStringList genres = stringListOf(findMember(raw, "Genres"));
    if (genres.isEmpty())
        genres = namesOf(findMember(raw, "GenreItems"));
    values.insert(QStringLiteral("genre"), MetadataEditValue(genres));
    const Json *people = findMember(raw, "People");
    for (const PersonField &person : personFields)
        values.insert(QString::fromLatin1(person.key), MetadataEditValue(personNames(people, person.type)));
    values.insert(QStringLiteral("country"), MetadataEditValue(stringListOf(findMember(raw, "ProductionLocations"))));
    QStringList labels = stringListOf(findMember(raw, "Tags"));
    if (labels.isEmpty())
        labels = namesOf(findMember(raw, "TagItems"));
    values.insert(QStringLiteral("label"), MetadataEditValue(labels));
    writeArtworkValuesJellyfinMetadataEditAdapter(values, item);

    co_return std::make_shared<MetadataEditDraft>(item, item, std::move(values),
                                                  QMap<QString, Json>{{QStringLiteral("raw"), raw}});
}

// Normalising comes first and the edits go on top, so an edit is never overwritten. Old values
// such as the premiere date are read from `raw`, which stays untouched, while studios and people
// are matched against the normalised lists in `body`.
Json jellyfinMetadataEditBody(const Json &raw, const MetadataEditDraft &draft, bool emby)
{
    Json body = raw;

    // Members normalised on every save.
    Json providerIds = Json::object();
    // Every id is sent as a text, with null becoming "". If the member is missing or not an
    // object, an empty object is sent.
    if (const Json *ids = findMember(raw, "ProviderIds"); ids && ids->is_object()) {
        for (auto it = ids->begin(); it != ids->end(); ++it)
            providerIds[it.key()] =
                    it->is_null() ? Json("") : jsonTextJellyfinMetadataEditAdapter(json_utils::textForm(*it));
    }
    body["ProviderIds"] = std::move(providerIds);
    QStringList tags = stringListOf(findMember(raw, "Tags"));
    if (tags.isEmpty())
        tags = namesOf(findMember(raw, "TagItems"));
    body["Tags"] = stringArray(tags);
    QStringList genres = stringListOf(findMember(raw, "Genres"));
    if (genres.isEmpty())
        genres = namesOf(findMember(raw, "GenreItems"));
    body["Genres"] = stringArray(genres);
    body["People"] = objectElements(findMember(raw, "People"));
    body["Studios"] = objectElements(findMember(raw, "Studios"));
    body["LockedFields"] = stringArray(stringListOf(findMember(raw, "LockedFields")));
    const Json *lockData = findMember(raw, "LockData");
    // Only a boolean true counts; a missing member, null or a text such as "true" gives false.
    body["LockData"] = lockData && lockData->is_boolean() && lockData->get<bool>();
    // Erasing by key does nothing when the member is absent, so no check is needed.
    body.erase("Trickplay");

    // The edited members.
    if (draft.fieldChanged(QStringLiteral("title")))
        body["Name"] = jsonTextJellyfinMetadataEditAdapter(draft.value(QStringLiteral("title")).textOr().trimmed());
    // Emptied fields of this table become null, while the title above is written as a text even
    // when empty.
    const std::pair<const char *, const char *> plainTexts[] = {{"titleSort", "ForcedSortName"},
                                                                {"originalTitle", "OriginalTitle"},
                                                                {"contentRating", "OfficialRating"},
                                                                {"summary", "Overview"}};
    for (const auto &[key, name] : plainTexts) {
        const QString field = QString::fromLatin1(key);
        if (draft.fieldChanged(field))
            body[name] = trimmedOrNull(draft.value(field));
    }
    if (const QString field = QStringLiteral("originallyAvailableAt"); draft.fieldChanged(field)) {
        const QString date = draft.value(field).textOr().trimmed();
        if (date.isEmpty()) {
            body["PremiereDate"] = nullptr;
        } else {
            // The form edits only the date, so the old time part is put back when the date still
            // matches. With "1999-03-31T05:00:00Z" on the server, the date "1999-03-31" is sent
            // with "T05:00:00Z" appended, but "1999-04-01" is sent bare.
            QString premiere = date;
            const Json *old = findMember(raw, "PremiereDate");
            if (old && old->is_string()) {
                const QString oldText = qText(*old);
                const qsizetype t = oldText.indexOf(u'T');
                if (oldText.startsWith(date) && t >= 0)
                    premiere += oldText.mid(t);
            }
            body["PremiereDate"] = jsonTextJellyfinMetadataEditAdapter(premiere);
        }
    }
    if (const QString field = QStringLiteral("studio"); listChanged(draft, field))
        body["Studios"] = matchedStudios(body["Studios"], metadataStringList(draft.value(field)));
    // The new text takes the first place and the server's entries from index 1 on are kept: ["A",
    // "B"] edited to "C" gives ["C", "B"]. An emptied field sends an empty list.
    if (const QString field = QStringLiteral("tagline"); draft.fieldChanged(field)) {
        const QString tagline = draft.value(field).textOr().trimmed();
        Json taglines = Json::array();
        if (!tagline.isEmpty()) {
            taglines.push_back(jsonTextJellyfinMetadataEditAdapter(tagline));
            if (const Json *old = findMember(raw, "Taglines"); old && old->is_array()) {
                for (std::size_t i = 1; i < old->size(); ++i)
                    taglines.push_back((*old)[i]);
            }
        }
        body["Taglines"] = std::move(taglines);
    }
    // Genres and tags were already normalised above, but production locations go back just as the
    // server gave them unless the field was edited.
    const std::pair<const char *, const char *> lists[] = {
            {"genre", "Genres"}, {"country", "ProductionLocations"}, {"label", "Tags"}};
    for (const auto &[key, name] : lists) {
        const QString field = QString::fromLatin1(key);
        if (listChanged(draft, field))
            body[name] = stringArray(metadataStringList(draft.value(field)));
    }
    bool peopleChanged = false;
    // Each changed type is replaced in the result of the one before, so edits to directors and
    // writers in one save both survive. Actors and unchanged types keep their objects.
    Json people = body["People"];
    for (const PersonField &person : personFields) {
        const QString field = QString::fromLatin1(person.key);
        if (!listChanged(draft, field))
            continue;
        people = replacePeopleOfType(people, person.type, metadataStringList(draft.value(field)));
        peopleChanged = true;
    }
    if (peopleChanged)
        body["People"] = std::move(people);

    // Must stay last: these lists are derived from the final genres and tags, and building them
    // before the edits would send the old names beside the new ones.
    if (emby) {
        body["GenreItems"] = namedObjects(body["Genres"]);
        body["TagItems"] = namedObjects(body["Tags"]);
    }
    return body;
}

QCoro::Task<bool> JellyfinMetadataEditAdapter::save(std::shared_ptr<MetadataEditDraft> draft)
{
    const auto self = shared_from_this();
    const auto raw = draft->extras.constFind(QStringLiteral("raw"));
    // A draft without the stored item has nothing to build a full body from, so the save is
    // refused before any request is made.
    if (raw == draft->extras.constEnd() || !raw->is_object())
        co_return false;
    // The body is built before the coroutine suspends, so the iterator into the extras is not used
    // after the wait or after the insert below.
    Json body = jellyfinMetadataEditBody(*raw, *draft, m_client->requests().dialect() == MediaBrowserDialect::emby);
    const bool saved = co_await m_client->metadataEditor().updateMetadataItem(draft->item.id(), body);
    if (saved) {
        // The next save must start from what was just sent. acceptChanges makes the saved fields
        // count as unchanged, so with the old JSON a later edit of the summary would send the
        // former title again and undo this save. A refused save leaves both the JSON and the
        // changes in place for another try.
        draft->extras.insert(QStringLiteral("raw"), std::move(body));
        draft->acceptChanges();
    }
    co_return saved;
}

void JellyfinMetadataEditAdapter::syncReloadedItem(MetadataEditDraft &draft, const MediaItem &item) const
{
    // Only the loaded item and the artwork values are replaced. Other values keep their unsaved
    // edits, and requests go on using the id of draft.item.
    draft.loadedItem = item;
    writeArtworkValuesJellyfinMetadataEditAdapter(draft.values, item);
}

QCoro::Task<QList<MetadataArtworkOption>>
JellyfinMetadataEditAdapter::fetchArtwork(std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field)
{
    const auto self = shared_from_this();
    QList<MetadataArtworkOption> options;
    if (!field.artwork)
        co_return options;
    const Json reply =
            co_await m_client->metadataEditor().getRemoteImages(draft->item.id(), field.artwork->artworkKind);
    // The pointer leads into `reply`, which therefore has to stay alive through the loop.
    const Json *images = findMember(reply, "Images");
    if (!images || !images->is_array())
        co_return options;
    for (const Json &image : *images) {
        if (!image.is_object())
            continue;
        // An image without a full-size URL is skipped because it could not be applied. A missing
        // thumbnail is no obstacle; the full image is then shown in its place.
        const Json *url = findMember(image, "Url");
        const Json *thumb = findMember(image, "ThumbnailUrl");
        const QString full = url && url->is_string() ? qText(*url) : QString();
        if (full.isEmpty())
            continue;
        const QString small = thumb && thumb->is_string() ? qText(*thumb) : QString();
        options.append(MetadataArtworkOption{.thumbUrl = small.isEmpty() ? full : small, .url = full});
    }
    co_return options;
}

// The field and URL are taken by value so that they live in the coroutine frame while the request
// runs; references could dangle by then.
QCoro::Task<bool> JellyfinMetadataEditAdapter::applyArtworkFromUrl(std::shared_ptr<MetadataEditDraft> draft,
                                                                   MetadataEditField field, QString url)
{
    const auto self = shared_from_this();
    const QString trimmed = url.trimmed();
    // A blank URL or a field without an artwork kind is refused here, without a request.
    if (!field.artwork || field.artwork->artworkKind.isEmpty() || trimmed.isEmpty())
        co_return false;
    co_return co_await m_client->metadataEditor().downloadRemoteImage(draft->item.id(), field.artwork->artworkKind,
                                                                      trimmed);
}

QCoro::Task<bool> JellyfinMetadataEditAdapter::uploadArtwork(std::shared_ptr<MetadataEditDraft> draft,
                                                             MetadataEditField field, QByteArray bytes,
                                                             QString fileName)
{
    const auto self = shared_from_this();
    if (!field.artwork || field.artwork->artworkKind.isEmpty() || bytes.isEmpty())
        co_return false;
    // Has to be worked out before the call below, which moves the bytes away; as an argument of
    // that call it might see them already emptied, since argument order is not fixed.
    const QString contentType = metadataImageContentType(bytes, fileName);
    co_return co_await m_client->metadataEditor().uploadItemImage(draft->item.id(), std::move(bytes), contentType,
                                                                  field.artwork->artworkKind);
}

// Content wins over the name, so PNG data in a file called photo.jpg is reported as "image/png".
// The name matters only when no signature matches.
QString metadataImageContentType(const QByteArray &bytes, const QString &fileName)
{
    if (startsWithBytes(bytes, {137, 80, 78, 71, 13, 10, 26, 10}))
        return QStringLiteral("image/png");
    if (startsWithBytes(bytes, {255, 216, 255}))
        return QStringLiteral("image/jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QStringLiteral("image/gif");
    // RIFF is a container shared with formats such as WAV and AVI, so the four characters at
    // offset 8 decide. They end at byte 12, hence the minimum size.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QStringLiteral("image/webp");
    if (bytes.startsWith("BM"))
        return QStringLiteral("image/bmp");
    // Lowercased so that "COVER.PNG" matches the endings below.
    const QString name = fileName.toLower();
    if (name.endsWith(u".png"))
        return QStringLiteral("image/png");
    if (name.endsWith(u".jpg") || name.endsWith(u".jpeg"))
        return QStringLiteral("image/jpeg");
    if (name.endsWith(u".gif"))
        return QStringLiteral("image/gif");
    if (name.endsWith(u".webp"))
        return QStringLiteral("image/webp");
    if (name.endsWith(u".bmp"))
        return QStringLiteral("image/bmp");
    return QStringLiteral("image/jpeg");
}

} // namespace zorvan
