/*
 * Turns a media server's DVR answers into records and builds the request that creates a recording
 * rule from a template entry. Reading goes from the outside in: a template reads its rules, and a
 * rule reads its settings and recording jobs, each through the same list helper, which drops an
 * element that fails with TypeError. A job keeps its metadata as JSON, and the programme is read
 * from it only on request, because that needs the current texts.
 */
#include "app/live_tv/core/dvr_models.h"

#include "app/live_tv/core/live_tv_readers.h"
#include "app/media/media_log.h"
#include "app/models/plex/plex_json_rules.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

using json_view::member;
using plex_json::strictTextMember;

// Reads members no record stores, only for the TypeError a wrong kind raises; the values are
// discarded. A record with such a member is thus rejected although its stored fields would read.
template <JsonTree V>
void checkTexts(const V &map, std::initializer_list<std::string_view> keys)
{
    for (const std::string_view key : keys)
        strictTextMember(map, key);
}

// A nested list: a single map stands for a list of one, other elements are
// skipped, and an element that fails to read is skipped too.
template <typename T, JsonTree V>
QList<T> nestedList(const V &value)
{
    QList<T> records;
    plex_json::forEachMap(value, [&](const V &map) {
        try {
            // The try block sits inside the callback, so one bad element does not end the walk and
            // the others keep their order. Exceptions other than TypeError still leave the
            // function.
            records.append(T::fromJson(map));
        } catch (const TypeError &) {
            appLogger(lcMedia()).debug(QStringLiteral("Skipping a DVR record that does not read"),
                                       errorText(std::current_exception()));
        }
    });
    return records;
}

// Keeps the value in whatever JSON kind it came. An absent member becomes null, which
// effectiveValue() relies on to fall back to the default.
template <JsonTree V>
Json valueOf(const V &map, std::string_view key)
{
    return json_view::has(map, key) ? Json(json_view::toOwned(member(map, key))) : Json();
}

} // namespace

// Splits first and decodes afterwards, so an escaped separator stays part of the text.
// "0:All|5:5%3A30|x" gives the pairs ("0", "All"), ("5", "5:30") and ("x", "x"). Absent or empty
// enumValues give an empty list.
QList<SubscriptionSettingOption> SubscriptionSetting::options() const
{
    QList<SubscriptionSettingOption> options;
    if (!enumValues || enumValues->isEmpty())
        return options;
    const auto decoded = [](QStringView part) {
        std::optional<QString> text = decodeUriComponent(part);
        // One malformed piece fails the whole call; the options gathered before it are lost.
        if (!text)
            throw ArgumentError(QStringLiteral("Malformed percent escape in a setting's values"),
                                QStringLiteral("enumValues"), part.toString());
        return *text;
    };
    for (const QStringView piece : QStringView(*enumValues).split(u'|')) {
        // Only the first colon separates: "a:b:c" is the value "a" with the label "b:c".
        const qsizetype colon = piece.indexOf(u':');
        if (colon < 0) {
            const QString both = decoded(piece);
            options.append({both, both});
        } else {
            options.append({decoded(piece.left(colon)), decoded(piece.mid(colon + 1))});
        }
    }
    return options;
}

// Reads the metadata anew on each call, so the result follows the texts passed in.
std::optional<LiveTvProgram> MediaGrabOperation::program(const i18n::Translations &texts) const
{
    if (!metadata)
        return std::nullopt;
    return programFromMetadata(*metadata, texts);
}

template <JsonTree V>
std::optional<LiveTvProgram> programFromMetadata(const V &value, const i18n::Translations &texts)
{
    std::optional<LiveTvProgram> program;
    // The result stays empty both when there is no map and when the map fails with TypeError, so
    // callers cannot tell the two apart; only the second is logged.
    plex_json::withFirstMap(value, [&](const V &map) {
        try {
            program = liveTvProgramFromJson(map, static_cast<const V *>(nullptr), texts);
        } catch (const TypeError &) {
            appLogger(lcMedia()).debug(QStringLiteral("A recording's programme does not read"),
                                       errorText(std::current_exception()));
        }
    });
    return program;
}

template <JsonTree V>
SubscriptionSetting SubscriptionSetting::fromJson(const V &map)
{
    checkTexts(map, {"group"});
    SubscriptionSetting setting;
    // A missing id does not fail the setting. It becomes empty, and fromTemplate() then leaves the
    // setting out of the request.
    setting.id = strictTextMember(map, "id").value_or(QString());
    setting.label = strictTextMember(map, "label");
    setting.summary = strictTextMember(map, "summary");
    setting.type = strictTextMember(map, "type");
    setting.defaultValue = valueOf(map, "default");
    setting.value = valueOf(map, "value");
    setting.hidden = json_view::flexibleBool(member(map, "hidden"));
    setting.advanced = json_view::flexibleBool(member(map, "advanced"));
    setting.enumValues = strictTextMember(map, "enumValues");
    return setting;
}

template <JsonTree V>
MediaGrabOperation MediaGrabOperation::fromJson(const V &map)
{
    checkTexts(map, {"grabberIdentifier", "grabberProtocol", "provider", "error", "linkedKey"});
    MediaGrabOperation operation;
    operation.id = strictTextMember(map, "id").value_or(QString());
    operation.key = strictTextMember(map, "key");
    operation.status = strictTextMember(map, "status");
    // Stores an owned copy, because program() reads it after this call has returned. Without a
    // map, metadata stays unset.
    plex_json::withFirstMap(member(map, "Metadata"),
                            [&](const V &metadata) { operation.metadata = json_view::toOwned(metadata); });
    return operation;
}

// A wrong kind of text in the rule's own members fails the whole rule, while a bad setting or job
// inside it costs only that element.
template <JsonTree V>
MediaSubscription MediaSubscription::fromJson(const V &map)
{
    checkTexts(map, {"provider", "locationPath"});
    MediaSubscription rule;
    rule.key = strictTextMember(map, "key").value_or(QString());
    rule.type = plex_json::int64Member(map, "type");
    rule.targetLibrarySectionID = plex_json::int64Member(map, "targetLibrarySectionID");
    rule.targetSectionLocationID = plex_json::int64Member(map, "targetSectionLocationID");
    rule.title = strictTextMember(map, "title");
    rule.selected = plex_json::flagMember(map, "selected");
    rule.parameters = strictTextMember(map, "parameters");
    rule.airingsType = strictTextMember(map, "airingsType");
    rule.librarySectionTitle = strictTextMember(map, "librarySectionTitle");
    rule.settings = nestedList<SubscriptionSetting>(member(map, "Setting"));
    rule.grabOperations = nestedList<MediaGrabOperation>(member(map, "MediaGrabOperation"));
    return rule;
}

// There is no text member to check at this level, so entries that do not read are dropped and the
// list may end up empty.
template <JsonTree V>
SubscriptionTemplate SubscriptionTemplate::fromJson(const V &map)
{
    return SubscriptionTemplate{.subscriptions = nestedList<MediaSubscription>(member(map, "MediaSubscription"))};
}

MediaSubscriptionCreateRequest
MediaSubscriptionCreateRequest::fromTemplate(const MediaSubscription &entry,
                                             const QList<std::pair<QString, Json>> &chosen,
                                             std::optional<qint64> targetSectionId)
{
    QList<std::pair<QString, Json>> prefs;
    // Replaces the value in place when the id is already present, so an overridden preference
    // keeps its position and no id is listed twice.
    const auto put = [&](const QString &id, const Json &value) {
        for (auto &pref : prefs) {
            if (pref.first == id) {
                pref.second = value;
                return;
            }
        }
        prefs.append({id, value});
    };
    for (const SubscriptionSetting &setting : entry.settings)
        if (!setting.id.isEmpty())
            put(setting.id, setting.effectiveValue());
    // Must run after the template's settings, or those would overwrite the user's choices. With
    // a=1, b=2 in the template and b=5, c=7 chosen, the result is a=1, b=5, c=7.
    for (const auto &[id, value] : chosen)
        put(id, value);

    // A location belongs to one section. For an entry with section 2 and location 7, choosing
    // section 3 drops the location, while choosing 2 or nothing keeps 7. An entry without a
    // section counts as moved as soon as one is chosen.
    const bool moved = targetSectionId && targetSectionId != entry.targetLibrarySectionID;
    return MediaSubscriptionCreateRequest{
            .targetLibrarySectionID = targetSectionId ? targetSectionId : entry.targetLibrarySectionID,
            .targetSectionLocationID = moved ? std::nullopt : entry.targetSectionLocationID,
            .type = entry.type,
            .parameters = entry.parameters,
            .prefs = std::move(prefs),
    };
}

// The template bodies live in this source file, so other files can link only against the
// instantiations listed here. A new template function declared in the header needs its line in
// this list.
#define ZORVAN_DVR_MODELS(V)                                                                                           \
    template SubscriptionSetting SubscriptionSetting::fromJson<V>(const V &);                                          \
    template MediaGrabOperation MediaGrabOperation::fromJson<V>(const V &);                                            \
    template MediaSubscription MediaSubscription::fromJson<V>(const V &);                                              \
    template SubscriptionTemplate SubscriptionTemplate::fromJson<V>(const V &);                                        \
    template std::optional<LiveTvProgram> programFromMetadata<V>(const V &, const i18n::Translations &);
// One use per JSON tree type the records can be read from; another type would need its own.
ZORVAN_DVR_MODELS(Json)
ZORVAN_DVR_MODELS(JsonValue)
#undef ZORVAN_DVR_MODELS

} // namespace zorvan
