#pragma once

#include "app/media/playback/live_tv_support.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>

#include <optional>
#include <utility>

// The DVR records of a media server: recording rules ("media subscriptions"),
// their settings, rule templates and recording jobs. Read once from a server
// answer (either JSON tree); a "text" member of another kind fails its record
// with TypeError, while a failing element of a nested list is only skipped.
namespace zorvan {

namespace i18n {
class Translations;
}

// One allowed value of a setting and its label.
struct SubscriptionSettingOption
{
    QString value;
    QString label;

    friend bool operator==(const SubscriptionSettingOption &, const SubscriptionSettingOption &) = default;
};

// One preference of a rule or template.
struct SubscriptionSetting
{
    QString id;
    std::optional<QString> label;
    std::optional<QString> summary;
    std::optional<QString> type;
    Json defaultValue; // null when absent
    Json value; // null when absent
    bool hidden = false;
    bool advanced = false;
    std::optional<QString> enumValues;

    // `value` when present, else `defaultValue` (either may be null).
    const Json &effectiveValue() const { return value.is_null() ? defaultValue : value; }
    // The allowed values of `enumValues` ("value:label|value|..."), each part
    // percent-decoded after the split; ArgumentError on a malformed escape.
    QList<SubscriptionSettingOption> options() const;

    template <JsonTree V>
    static SubscriptionSetting fromJson(const V &map);
};

// One recording job the server has scheduled or runs.
struct MediaGrabOperation
{
    QString id;
    std::optional<QString> key;
    std::optional<QString> status;
    std::optional<Json> metadata; // the first map of "Metadata", as it came

    // What a cancel names: the key when not empty, else the id.
    QString operationKey() const { return key && !key->isEmpty() ? *key : id; }
    // The programme the job records; none without metadata or when it does not read.
    std::optional<LiveTvProgram> program(const i18n::Translations &texts) const;

    template <JsonTree V>
    static MediaGrabOperation fromJson(const V &map);
};

// One recording rule, also one entry of a rule template.
struct MediaSubscription
{
    QString key;
    std::optional<qint64> type; // 1 movie, 2 show (a series rule), 3 and 4 items of a show
    std::optional<qint64> targetLibrarySectionID;
    std::optional<qint64> targetSectionLocationID;
    std::optional<QString> title;
    std::optional<bool> selected;
    std::optional<QString> parameters; // the server's encoded rule parameters, passed back verbatim
    std::optional<QString> airingsType;
    std::optional<QString> librarySectionTitle;
    QList<SubscriptionSetting> settings;
    QList<MediaGrabOperation> grabOperations;

    template <JsonTree V>
    static MediaSubscription fromJson(const V &map);
};

// What the server proposes for recording one programme.
struct SubscriptionTemplate
{
    QList<MediaSubscription> subscriptions;

    template <JsonTree V>
    static SubscriptionTemplate fromJson(const V &map);
};

// The request that creates a rule from a template entry.
struct MediaSubscriptionCreateRequest
{
    std::optional<qint64> targetLibrarySectionID;
    std::optional<qint64> targetSectionLocationID;
    std::optional<qint64> type;
    std::optional<QString> parameters;
    // Preference id to value in the order sent; a null value is left out.
    QList<std::pair<QString, Json>> prefs;

    // The template's preferences (every setting with an id, at its effective
    // value) overridden by `chosen`; the location is kept only while the
    // target section stays the template's own.
    static MediaSubscriptionCreateRequest fromTemplate(const MediaSubscription &entry,
                                                       const QList<std::pair<QString, Json>> &chosen,
                                                       std::optional<qint64> targetSectionId);
};

// How one record or edit attempt ended.
ZORVAN_ENUM(RecordOutcome, scheduled, alreadyScheduled, updated, cancelled, adminRequired, targetMissing, failed)

// The programme of the first map of a job's "Metadata" value (a list or a
// single map); none when there is no map or it does not read.
template <JsonTree V>
std::optional<LiveTvProgram> programFromMetadata(const V &value, const i18n::Translations &texts);

} // namespace zorvan
