#include "app/models/mpv_preset.h"

#include "app/utils/errors.h"

#include <QStringList>

namespace zorvan {

namespace {

QString requiredText(const Json &json, const char *member)
{
    const auto it = json.find(member);
    if (it == json.end() || !it->is_string())
        throw FormatException(QStringLiteral("MpvPreset: missing text member %1").arg(QLatin1String(member)));
    return fromStd(it->get<std::string>());
}

// The text of the older stored form's "entries": one line per object element,
// key=value, "#" in front of a disabled one; elements with an empty key and
// elements that are no objects add nothing.
QString textFromEntries(const Json &entries)
{
    QStringList lines;
    if (!entries.is_array())
        return QString();
    for (const Json &entry : entries) {
        if (!entry.is_object())
            continue;
        const auto member = [&entry](const char *name) {
            const auto it = entry.find(name);
            return it != entry.end() && it->is_string() ? fromStd(it->get<std::string>()) : QString();
        };
        const QString key = member("key");
        if (key.isEmpty())
            continue;
        const auto enabled = entry.find("isEnabled");
        const bool on = enabled == entry.end() || !enabled->is_boolean() || enabled->get<bool>();
        lines.append((on ? QString() : QStringLiteral("#")) + key + QLatin1Char('=') + member("value"));
    }
    return lines.join(QLatin1Char('\n'));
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
    if (!json.contains("text") && json.contains("entries"))
        preset.text = textFromEntries(json.at("entries"));
    else
        preset.text = requiredText(json, "text");
    const QString created = requiredText(json, "createdAt");
    QDateTime parsed = QDateTime::fromString(created, Qt::ISODateWithMs);
    if (!parsed.isValid())
        throw FormatException(QStringLiteral("MpvPreset: invalid createdAt"));
    preset.createdAt = parsed.toLocalTime();
    return preset;
}

} // namespace zorvan
