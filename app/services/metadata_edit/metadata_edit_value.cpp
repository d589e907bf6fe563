/*
 * Builds, reads, converts and compares the variant behind a draft value. Values come in through
 * the constructors or fromVariant, are read by accessors that answer with nothing or an empty
 * container when the kind is another, and go out through toVariant. Lists and maps sit behind
 * shared pointers to const, so copies are cheap and can first be compared by pointer.
 * metadataEditValueEquals starts with that shortcut and then recurses into the contents, while the
 * string list helpers reduce a value to trimmed texts for a looser comparison.
 */
#include "app/services/metadata_edit/metadata_edit_value.h"

#include <QSet>

namespace zorvan {

MetadataEditValue::MetadataEditValue(const std::optional<QString> &value)
{
    // An absent text leaves the value none, which does not compare equal to the empty text.
    if (value)
        m_value = *value;
}

MetadataEditValue::MetadataEditValue(const QStringList &texts)
{
    List list;
    list.reserve(texts.size());
    // Each text is wrapped as a value of its own, so the result has the same shape as a list built
    // from variants and can equal one.
    for (const QString &text : texts)
        list.append(MetadataEditValue(text));
    m_value = std::make_shared<const List>(std::move(list));
}

MetadataEditValue MetadataEditValue::map(Map entries)
{
    MetadataEditValue value;
    value.m_value = std::make_shared<const Map>(std::move(entries));
    return value;
}

std::optional<bool> MetadataEditValue::boolean() const
{
    if (const bool *b = std::get_if<bool>(&m_value))
        return *b;
    return std::nullopt;
}

std::optional<double> MetadataEditValue::number() const
{
    // Integers are found here too, since the int constructor and fromVariant store them as double.
    if (const double *d = std::get_if<double>(&m_value))
        return *d;
    return std::nullopt;
}

std::optional<QString> MetadataEditValue::text() const
{
    if (const QString *s = std::get_if<QString>(&m_value))
        return *s;
    return std::nullopt;
}

const MetadataEditValue::List &MetadataEditValue::list() const
{
    // Static, so the returned reference stays valid after the call. A reference to a real list
    // lasts only as long as some value still shares that list.
    static const List empty;
    if (const ListPtr *list = std::get_if<ListPtr>(&m_value))
        return **list;
    return empty;
}

const MetadataEditValue::Map &MetadataEditValue::entries() const
{
    static const Map empty;
    if (const MapPtr *map = std::get_if<MapPtr>(&m_value))
        return **map;
    return empty;
}

bool MetadataEditValue::sameObject(const MetadataEditValue &other) const
{
    // The kinds must match before going on: std::get below throws when the other value holds a
    // different alternative.
    if (m_value.index() != other.m_value.index())
        return false;
    // Pointers are compared, not contents: two lists built separately from the same texts are
    // different objects.
    if (const ListPtr *list = std::get_if<ListPtr>(&m_value))
        return *list == std::get<ListPtr>(other.m_value);
    if (const MapPtr *map = std::get_if<MapPtr>(&m_value))
        return *map == std::get<MapPtr>(other.m_value);
    return m_value == other.m_value;
}

QVariant MetadataEditValue::toVariant() const
{
    return std::visit(
            [](const auto &v) -> QVariant {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>) {
                    return QVariant();
                } else if constexpr (std::is_same_v<T, ListPtr>) {
                    QVariantList out;
                    for (const MetadataEditValue &element : *v)
                        out.append(element.toVariant());
                    return out;
                } else if constexpr (std::is_same_v<T, MapPtr>) {
                    // QVariantMap sorts by key, so the given order is lost here, and of a repeated
                    // key the last value stays.
                    QVariantMap out;
                    for (const auto &[key, element] : *v)
                        out.insert(key, element.toVariant());
                    return out;
                } else {
                    return QVariant::fromValue(v);
                }
            },
            m_value);
}

MetadataEditValue MetadataEditValue::fromVariant(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        return MetadataEditValue(value.toString());
    case QMetaType::Bool:
        return MetadataEditValue(value.toBool());
    // Every number kind ends as double: an int 5 becomes 5.0, and whole numbers beyond 2^53 may be
    // rounded.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return MetadataEditValue(value.toDouble());
    case QMetaType::QStringList:
        return MetadataEditValue(value.toStringList());
    case QMetaType::QVariantList: {
        List list;
        for (const QVariant &element : value.toList())
            list.append(fromVariant(element));
        return MetadataEditValue(std::move(list));
    }
    case QMetaType::QVariantMap: {
        const QVariantMap source = value.toMap();
        Map entries;
        // Entries come out in key order, because that is how a QVariantMap iterates.
        for (auto it = source.begin(); it != source.end(); ++it)
            entries.append({it.key(), fromVariant(it.value())});
        return map(std::move(entries));
    }
    default:
        break;
    }
    // A JavaScript array reaches C++ as a QJSValue-backed list.
    if (value.canConvert<QVariantList>() && !value.canConvert<QString>()) {
        List list;
        for (const QVariant &element : value.toList())
            list.append(fromVariant(element));
        return MetadataEditValue(std::move(list));
    }
    return MetadataEditValue();
}

bool metadataEditValueEquals(const MetadataEditValue &a, const MetadataEditValue &b)
{
    // Settles equal plain values and shared containers at once; only separately built lists and
    // maps need the walk below.
    if (a.sameObject(b))
        return true;
    if (a.isList() && b.isList()) {
        const MetadataEditValue::List &left = a.list();
        const MetadataEditValue::List &right = b.list();
        if (left.size() != right.size())
            return false;
        // Position counts: [a, b] and [b, a] differ here, unlike in metadataEditStringListEquals.
        for (qsizetype i = 0; i < left.size(); ++i) {
            if (!metadataEditValueEquals(left[i], right[i]))
                return false;
        }
        return true;
    }
    if (a.isMap() && b.isMap()) {
        const MetadataEditValue::Map &left = a.entries();
        const MetadataEditValue::Map &right = b.entries();
        if (left.size() != right.size())
            return false;
        for (const auto &[key, value] : left) {
            // The map is a list of pairs, so each key is searched for linearly, which is what
            // makes the order irrelevant.
            const auto found = std::find_if(right.begin(), right.end(), [&](const auto &e) { return e.first == key; });
            if (found == right.end() || !metadataEditValueEquals(value, found->second))
                return false;
        }
        return true;
    }
    // Plain values of one kind were compared by sameObject; anything else differs.
    return false;
}

QStringList metadataStringList(const MetadataEditValue &value)
{
    QStringList out;
    if (value.isList()) {
        // The list [" Drama ", "", 5] gives ["Drama"]: the blank text and the number are dropped.
        for (const MetadataEditValue &element : value.list()) {
            if (const std::optional<QString> text = element.text()) {
                const QString trimmed = text->trimmed();
                if (!trimmed.isEmpty())
                    out.append(trimmed);
            }
        }
    } else if (const std::optional<QString> text = value.text()) {
        const QString trimmed = text->trimmed();
        if (!trimmed.isEmpty())
            out.append(trimmed);
    }
    return out;
}

QString metadataFirstString(const MetadataEditValue &value)
{
    const QStringList list = metadataStringList(value);
    return list.isEmpty() ? QString() : list.first();
}

bool metadataEditStringListEquals(const MetadataEditValue &a, const MetadataEditValue &b)
{
    const QStringList left = metadataStringList(a);
    const QStringList right = metadataStringList(b);
    // Trimming happens before the sets are built, so ["Drama", "Drama"] equals the single text "
    // Drama ". None, a blank text and an empty list are all equal, as each gives the empty set.
    const QSet<QString> leftSet(left.begin(), left.end());
    const QSet<QString> rightSet(right.begin(), right.end());
    return leftSet == rightSet;
}

} // namespace zorvan
