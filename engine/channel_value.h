#pragma once

#include "engine/export.h"

#include <QAnyStringView>
#include <QByteArray>
#include <QList>
#include <QSharedDataPointer>
#include <QString>

#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>
#include <utility>
#include <variant>

namespace engine {

class Value;
class ValueMap;

// A list of channel values. Implicitly shared: copies are cheap until one is changed.
using ValueList = QList<Value>;

// The kinds a channel value can hold, one for each type the standard message
// codec carries.
enum class ValueType {
    null,
    boolean,
    int32,
    int64,
    float64,
    string,
    uint8List,
    int32List,
    int64List,
    float32List,
    float64List,
    list,
    map,
};

ENGINE_EXPORT const char *valueTypeName(ValueType type);

// A map from text keys to channel values that keeps its members in insertion
// order. Setting a key that is already present replaces its value in place, so
// the member keeps its first position. Implicitly shared (copy-on-write).
class ENGINE_EXPORT ValueMap
{
public:
    using Entry = std::pair<QString, Value>;
    using const_iterator = QList<Entry>::const_iterator;

    ValueMap();
    ValueMap(std::initializer_list<Entry> entries);
    ValueMap(const ValueMap &);
    ValueMap(ValueMap &&) noexcept;
    ValueMap &operator=(const ValueMap &);
    ValueMap &operator=(ValueMap &&) noexcept;
    ~ValueMap();

    // Sets `key` to `value`: replaces the value in place when the key exists,
    // appends a new member otherwise.
    void insert(const QString &key, Value value);
    // Removes the member; returns whether it was present. Later members move up.
    bool remove(QAnyStringView key);
    void clear();
    void reserve(qsizetype size);

    // The value stored under `key`, or nullptr when there is none.
    const Value *find(QAnyStringView key) const;
    bool contains(QAnyStringView key) const { return find(key) != nullptr; }
    // The value under `key`, or null when absent.
    const Value &operator[](QAnyStringView key) const;

    qsizetype size() const;
    bool isEmpty() const { return size() == 0; }
    QList<QString> keys() const;

    const_iterator begin() const;
    const_iterator end() const;

    // Equal when both hold the same members in the same order (so the encoded
    // forms are the same too).
    friend ENGINE_EXPORT bool operator==(const ValueMap &a, const ValueMap &b);

private:
    class Data;
    QSharedDataPointer<Data> d;
};

// One value that crosses a channel: null, bool, 32-bit and 64-bit integers (kept
// apart: an int32 stays an int32 and an int64 stays an int64, whatever its
// magnitude), double, text, list, text-keyed map and typed lists (bytes, int32,
// int64, float32, float64).
//
// Text is held as QString, the type the application's model uses; the codec
// converts to and from UTF-8 at the wire. Use fromUtf8()/toUtf8() for UTF-8
// std::string on the native side.
//
// Copies are cheap: text, lists, maps and typed lists are implicitly shared.
class ENGINE_EXPORT Value
{
public:
    using Storage = std::variant<std::monostate, bool, qint32, qint64, double, QString, QByteArray, QList<qint32>,
                                 QList<qint64>, QList<float>, QList<double>, ValueList, ValueMap>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool v) : m_v(v) {}
    Value(int v) : m_v(qint32(v)) {}
    Value(long v) : m_v(qint64(v)) {}
    Value(long long v) : m_v(qint64(v)) {}
    Value(unsigned int v) : m_v(qint64(v)) {}
    // No silent wrap-around: convert a 64-bit unsigned number explicitly.
    Value(unsigned long) = delete;
    Value(unsigned long long) = delete;
    Value(double v) : m_v(v) {}
    Value(float v) : m_v(double(v)) {}
    // UTF-8 text.
    Value(const char *utf8) : m_v(QString::fromUtf8(utf8)) {}
    Value(const char16_t *text) : m_v(QString::fromUtf16(text)) {}
    Value(const QString &text) : m_v(text) {}
    Value(QString &&text) : m_v(std::move(text)) {}
    Value(QStringView text) : m_v(text.toString()) {}
    Value(QLatin1StringView text) : m_v(QString(text)) {}
    Value(const ValueList &list) : m_v(list) {}
    Value(ValueList &&list) : m_v(std::move(list)) {}
    Value(const ValueMap &map) : m_v(map) {}
    Value(ValueMap &&map) : m_v(std::move(map)) {}
    // Typed lists. Explicit, so that a QByteArray is never taken for text by accident.
    explicit Value(QByteArray bytes) : m_v(std::move(bytes)) {}
    explicit Value(QList<qint32> list) : m_v(std::move(list)) {}
    explicit Value(QList<qint64> list) : m_v(std::move(list)) {}
    explicit Value(QList<float> list) : m_v(std::move(list)) {}
    explicit Value(QList<double> list) : m_v(std::move(list)) {}
    // Pointers would otherwise turn into bool.
    template <typename T>
    Value(T *) = delete;

    static Value fromUtf8(std::string_view utf8)
    {
        return Value(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }

    ValueType type() const { return ValueType(m_v.index()); }
    const Storage &storage() const { return m_v; }

    bool isNull() const { return type() == ValueType::null; }
    bool isBool() const { return type() == ValueType::boolean; }
    bool isInt32() const { return type() == ValueType::int32; }
    bool isInt64() const { return type() == ValueType::int64; }
    // int32 or int64.
    bool isInteger() const { return isInt32() || isInt64(); }
    bool isDouble() const { return type() == ValueType::float64; }
    bool isString() const { return type() == ValueType::string; }
    bool isList() const { return type() == ValueType::list; }
    bool isMap() const { return type() == ValueType::map; }
    bool isBytes() const { return type() == ValueType::uint8List; }

    // The held value of exactly type T, or nullptr.
    template <typename T>
    const T *getIf() const
    {
        return std::get_if<T>(&m_v);
    }

    // Strict reads: the value of that kind, else `fallback`.
    bool toBool(bool fallback = false) const;
    qint32 toInt32(qint32 fallback = 0) const;
    double toDouble(double fallback = 0.0) const;
    // Widening reads: an int32 or an int64 as 64 bits; any number as a double.
    qint64 toInt64(qint64 fallback = 0) const;
    double toNumber(double fallback = 0.0) const;

    // The held text, list, map or typed list; an empty one when the value is of
    // another kind.
    const QString &asString() const;
    std::string toUtf8() const { return asString().toStdString(); }
    const ValueList &toList() const;
    const ValueMap &toMap() const;
    const QByteArray &asBytes() const;
    const QList<qint32> &asInt32List() const;
    const QList<qint64> &asInt64List() const;
    const QList<float> &asFloat32List() const;
    const QList<double> &asFloat64List() const;

    // Map member lookup: nullptr when this is not a map or has no such key.
    const Value *find(QAnyStringView key) const;
    // The map member under `key`, or null.
    const Value &operator[](QAnyStringView key) const;

    // A readable form for logs and test failures, e.g. {"id": 3, "pos": 1.5i64}.
    QString debugText() const;

    friend bool operator==(const Value &a, const Value &b) { return a.m_v == b.m_v; }

private:
    Storage m_v;
};

// Lets GoogleTest print values in failure messages.
ENGINE_EXPORT void PrintTo(const Value &value, std::ostream *out);

} // namespace engine
