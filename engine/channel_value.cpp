/*
 * Implements a variant-based value, a map that keeps insertion order, and their debug text. The
 * map stores its entries in a list and adds a hash from key to position once it grows past a small
 * size; lookups, insertions and removals all go through Data::position(), which picks the scan or
 * the hash. Typed reads never convert silently between unrelated kinds: a mismatch gives the
 * fallback, nullptr or a shared empty object, so nested lookups can be chained without checks. The
 * debug text is built by recursion through lists and maps.
 */
#include "engine/channel_value.h"

#include <QHash>

#include <algorithm>

#include <ostream>

namespace engine {

const char *valueTypeName(ValueType type)
{
    switch (type) {
    case ValueType::null:
        return "null";
    case ValueType::boolean:
        return "bool";
    case ValueType::int32:
        return "int32";
    case ValueType::int64:
        return "int64";
    case ValueType::float64:
        return "double";
    case ValueType::string:
        return "string";
    case ValueType::uint8List:
        return "uint8 list";
    case ValueType::int32List:
        return "int32 list";
    case ValueType::int64List:
        return "int64 list";
    case ValueType::float32List:
        return "float32 list";
    case ValueType::float64List:
        return "float64 list";
    case ValueType::list:
        return "list";
    case ValueType::map:
        return "map";
    }
    // Reached only for a number outside the enum. Without a default case, compilers can warn when
    // a new enumerator is not handled above.
    return "unknown";
}

// ---------------------------------------------------------------------------
// ValueMap

namespace {
// Small maps are searched linearly; larger ones keep a hash index of key to
// position, built when the map first grows past this size.
constexpr qsizetype kIndexThreshold = 12;

// Lives until the program exits, so lookups that miss can return a reference to it.
const Value &nullValue()
{
    static const Value null;
    return null;
}
} // namespace

// The index is either empty, which means "scan", or holds every key with its current position in
// `entries`. Each change to the entries must keep that true.
class ValueMap::Data : public QSharedData
{
public:
    QList<Entry> entries;
    QHash<QString, qsizetype> index; // empty while entries.size() <= kIndexThreshold

    qsizetype position(QAnyStringView key) const
    {
        // The hash is keyed by QString, so the view has to be converted; small maps are scanned
        // without that allocation.
        if (!index.isEmpty())
            return indexed(key.toString());
        return scan(key);
    }

    qsizetype position(const QString &key) const { return index.isEmpty() ? scan(key) : indexed(key); }

    qsizetype indexed(const QString &key) const
    {
        auto it = index.constFind(key);
        return it == index.cend() ? -1 : *it;
    }

    qsizetype scan(QAnyStringView key) const
    {
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (QAnyStringView::equal(entries[i].first, key))
                return i;
        return -1;
    }

    void rebuildIndex()
    {
        // Cleared before the size test, so a map that shrinks from 13 members to 12 goes back to
        // scanning instead of keeping stale positions.
        index.clear();
        if (entries.size() <= kIndexThreshold)
            return;
        // Sized for the list's capacity, so filling up reserved room does not rehash.
        index.reserve(std::max(entries.size(), entries.capacity()));
        for (qsizetype i = 0; i < entries.size(); ++i)
            index.insert(entries[i].first, i);
    }
};

ValueMap::ValueMap() : d(new Data) {}

ValueMap::ValueMap(std::initializer_list<Entry> entries) : d(new Data)
{
    reserve(qsizetype(entries.size()));
    // Going through insert() means a repeated key keeps its first position and takes its last
    // value.
    for (const auto &e : entries)
        insert(e.first, e.second);
}

ValueMap::ValueMap(const ValueMap &) = default;
ValueMap::ValueMap(ValueMap &&) noexcept = default;
ValueMap &ValueMap::operator=(const ValueMap &) = default;
ValueMap &ValueMap::operator=(ValueMap &&) noexcept = default;
ValueMap::~ValueMap() = default;

void ValueMap::insert(const QString &key, Value value)
{
    // Access through the non-const `d` detaches first, so the position refers to this map's own
    // copy and other copies stay unchanged.
    const qsizetype at = d->position(key);
    if (at >= 0) {
        d->entries[at].second = std::move(value);
        return;
    }
    Data *data = d.data();
    data->entries.emplace_back(key, std::move(value));
    // The 13th member builds the whole index; the 14th then only adds its key with position 13.
    if (!data->index.isEmpty())
        data->index.insert(key, data->entries.size() - 1);
    else if (data->entries.size() > kIndexThreshold)
        data->rebuildIndex();
}

bool ValueMap::remove(QAnyStringView key)
{
    const qsizetype at = d->position(key);
    if (at < 0)
        return false;
    d->entries.remove(at);
    // Every member after the removed one has moved up by one, so their stored positions are wrong.
    // Removal therefore costs time linear in the map's size.
    d->rebuildIndex();
    return true;
}

void ValueMap::clear()
{
    d->entries.clear();
    // A leftover index would send the next insert() of an old key to a position that no longer
    // exists.
    d->index.clear();
}

// The index, once built, is sized for the reserved capacity.
void ValueMap::reserve(qsizetype size)
{
    d->entries.reserve(size);
}

const Value *ValueMap::find(QAnyStringView key) const
{
    const qsizetype at = d->position(key);
    // Points into the entry list, so it must not be used after the map is changed or destroyed.
    return at < 0 ? nullptr : &d->entries[at].second;
}

const Value &ValueMap::operator[](QAnyStringView key) const
{
    const Value *v = find(key);
    // Unlike std::map's operator, a miss adds no member.
    return v ? *v : nullValue();
}

qsizetype ValueMap::size() const
{
    return d->entries.size();
}

QList<QString> ValueMap::keys() const
{
    QList<QString> out;
    out.reserve(d->entries.size());
    for (const auto &e : d->entries)
        out.append(e.first);
    return out;
}

ValueMap::const_iterator ValueMap::begin() const
{
    return d->entries.cbegin();
}
ValueMap::const_iterator ValueMap::end() const
{
    return d->entries.cend();
}

bool operator==(const ValueMap &a, const ValueMap &b)
{
    // Unchanged copies share one Data and compare equal without a walk. The index is left out
    // because it follows from the entries.
    return a.d == b.d || a.d->entries == b.d->entries;
}

// ---------------------------------------------------------------------------
// Value

namespace {
// One immortal empty object for each type, so the accessors can return references even on a
// mismatch.
template <typename T>
const T &emptyOf()
{
    static const T empty;
    return empty;
}

template <typename T>
const T &heldOrEmpty(const Value::Storage &v)
{
    const T *p = std::get_if<T>(&v);
    return p ? *p : emptyOf<T>();
}

void appendQuoted(QString &out, const QString &text)
{
    out += u'"';
    for (QChar c : text) {
        // Only quotes and backslashes are escaped; line breaks and other control characters go out
        // as they are.
        if (c == u'"' || c == u'\\')
            out += u'\\';
        out += c;
    }
    out += u'"';
}

template <typename L>
void appendTypedList(QString &out, const char *prefix, const L &list)
{
    out += QLatin1StringView(prefix);
    out += u'[';
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (i)
            out += u", ";
        // 17 significant digits identify a double exactly. Floats are widened first, so 0.1f shows
        // as 0.10000000149011612.
        if constexpr (std::is_floating_point_v<typename L::value_type>)
            out += QString::number(double(list[i]), 'g', 17);
        else
            out += QString::number(list[i]);
    }
    out += u']';
}

// Suffixes keep the number kinds apart: 3 is an int32, 3i64 an int64 and 3d a double.
void appendDebug(QString &out, const Value &value)
{
    std::visit(
            [&out](const auto &v) {
                using T = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<T, std::monostate>)
                    out += u"null";
                else if constexpr (std::is_same_v<T, bool>)
                    out += v ? u"true" : u"false";
                else if constexpr (std::is_same_v<T, qint32>)
                    out += QString::number(v);
                else if constexpr (std::is_same_v<T, qint64>)
                    out += QString::number(v) + QLatin1StringView("i64");
                else if constexpr (std::is_same_v<T, double>)
                    out += QString::number(v, 'g', 17) + QLatin1StringView("d");
                else if constexpr (std::is_same_v<T, QString>)
                    appendQuoted(out, v);
                else if constexpr (std::is_same_v<T, QByteArray>)
                    out += QLatin1StringView("bytes[") + QString::fromLatin1(v.toHex(' ')) + u']';
                else if constexpr (std::is_same_v<T, QList<qint32>>)
                    appendTypedList(out, "int32", v);
                else if constexpr (std::is_same_v<T, QList<qint64>>)
                    appendTypedList(out, "int64", v);
                else if constexpr (std::is_same_v<T, QList<float>>)
                    appendTypedList(out, "float32", v);
                else if constexpr (std::is_same_v<T, QList<double>>)
                    appendTypedList(out, "float64", v);
                else if constexpr (std::is_same_v<T, ValueList>) {
                    out += u'[';
                    for (qsizetype i = 0; i < v.size(); ++i) {
                        if (i)
                            out += u", ";
                        appendDebug(out, v[i]);
                    }
                    out += u']';
                } else {
                    // ValueMap is the one alternative left here. A type added to Storage needs its
                    // own branch above, or it falls into this one.
                    out += u'{';
                    bool first = true;
                    for (const auto &[key, member] : v) {
                        if (!first)
                            out += u", ";
                        first = false;
                        appendQuoted(out, key);
                        out += u": ";
                        appendDebug(out, member);
                    }
                    out += u'}';
                }
            },
            value.storage());
}
} // namespace

bool Value::toBool(bool fallback) const
{
    const bool *p = getIf<bool>();
    return p ? *p : fallback;
}

// Strict: an int64 gives the fallback even when its number would fit in 32 bits.
qint32 Value::toInt32(qint32 fallback) const
{
    const qint32 *p = getIf<qint32>();
    return p ? *p : fallback;
}

// Integers give the fallback here; toNumber() accepts them.
double Value::toDouble(double fallback) const
{
    const double *p = getIf<double>();
    return p ? *p : fallback;
}

qint64 Value::toInt64(qint64 fallback) const
{
    if (const qint64 *p = getIf<qint64>())
        return *p;
    // Widening to 64 bits keeps every int32 exact; a double is not accepted and gives the
    // fallback.
    if (const qint32 *p = getIf<qint32>())
        return *p;
    return fallback;
}

double Value::toNumber(double fallback) const
{
    if (const double *p = getIf<double>())
        return *p;
    // Beyond 2^53 a double cannot hold every integer, so 9007199254740993 comes back as
    // 9007199254740992.
    if (isInteger())
        return double(toInt64());
    return fallback;
}

// Like the accessors below, returns a reference into this value, or to the shared empty object on
// another kind. Keep it no longer than the value lives unchanged.
const QString &Value::asString() const
{
    return heldOrEmpty<QString>(m_v);
}
const ValueList &Value::toList() const
{
    return heldOrEmpty<ValueList>(m_v);
}
const ValueMap &Value::toMap() const
{
    return heldOrEmpty<ValueMap>(m_v);
}
const QByteArray &Value::asBytes() const
{
    return heldOrEmpty<QByteArray>(m_v);
}
const QList<qint32> &Value::asInt32List() const
{
    return heldOrEmpty<QList<qint32>>(m_v);
}
const QList<qint64> &Value::asInt64List() const
{
    return heldOrEmpty<QList<qint64>>(m_v);
}
const QList<float> &Value::asFloat32List() const
{
    return heldOrEmpty<QList<float>>(m_v);
}
const QList<double> &Value::asFloat64List() const
{
    return heldOrEmpty<QList<double>>(m_v);
}

const Value *Value::find(QAnyStringView key) const
{
    const ValueMap *map = getIf<ValueMap>();
    return map ? map->find(key) : nullptr;
}

const Value &Value::operator[](QAnyStringView key) const
{
    // A miss returns a null Value, on which this operator works again, so value["a"]["b"] is null
    // when "a" is absent or not a map.
    const Value *v = find(key);
    return v ? *v : nullValue();
}

QString Value::debugText() const
{
    QString out;
    appendDebug(out, *this);
    return out;
}

void PrintTo(const Value &value, std::ostream *out)
{
    *out << value.debugText().toStdString();
}

} // namespace engine
