#include "app/models/mpv_preset.h"

#include "app/utils/errors.h"

namespace zorvan {

namespace {

QString requiredText(const Json &json, const char *member)
{
    const auto it = json.find(member);
    if (it == json.end() || !it->is_string())
        throw FormatException(QStringLiteral("MpvPreset: missing text member %1").arg(QLatin1String(member)));
    return fromStd(it->get<std::string>());
}

} // namespace

QString isoDateTimeText(const QDateTime &dateTime)
{
    const bool utc = dateTime.timeSpec() == Qt::UTC;
    const QDateTime shown = utc ? dateTime : dateTime.toLocalTime();
    QString text = shown.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (utc)
        text += QLatin1Char('Z');
    return text;
}

Json MpvPreset::toJson() const
{
    return Json{{"name", toStd(name)},
                {"text", toStd(text)},
                {"createdAt", toStd(isoDateTimeText(createdAt.toLocalTime()))}};
}

MpvPreset MpvPreset::fromJson(const Json &json)
{
    if (!json.is_object())
        throw FormatException(QStringLiteral("MpvPreset: not an object"));
    MpvPreset preset;
    preset.name = requiredText(json, "name");
    preset.text = requiredText(json, "text");
    const QString created = requiredText(json, "createdAt");
    QDateTime parsed = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw FormatException(QStringLiteral("MpvPreset: invalid createdAt"));
    preset.createdAt = parsed.toLocalTime();
    return preset;
}

} // namespace zorvan
