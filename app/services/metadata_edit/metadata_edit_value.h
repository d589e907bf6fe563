#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace zorvan {

// One value of a metadata edit draft: none, a boolean, a number, a text, a
// list of values or a map of text keys to values (in the order given). Lists
// and maps are shared between copies and never changed in place.
class MetadataEditValue
{
public:
    using List = QList<MetadataEditValue>;
    using Map = QList<std::pair<QString, MetadataEditValue>>;

    MetadataEditValue() = default;
    MetadataEditValue(std::nullopt_t) {}
    MetadataEditValue(bool value) : m_value(value) {}
    MetadataEditValue(int value) : m_value(double(value)) {}
    MetadataEditValue(double value) : m_value(value) {}
    MetadataEditValue(QString value) : m_value(std::move(value)) {}
    MetadataEditValue(const char *utf8) : m_value(QString::fromUtf8(utf8)) {}
    MetadataEditValue(const std::optional<QString> &value);
    // A list of texts.
    MetadataEditValue(const QStringList &texts);
    MetadataEditValue(List list) : m_value(std::make_shared<const List>(std::move(list))) {}
    static MetadataEditValue map(Map entries);

    bool isNone() const { return m_value.index() == 0; }
    bool isBool() const { return std::holds_alternative<bool>(m_value); }
    bool isNumber() const { return std::holds_alternative<double>(m_value); }
    bool isText() const { return std::holds_alternative<QString>(m_value); }
    bool isList() const { return std::holds_alternative<ListPtr>(m_value); }
    bool isMap() const { return std::holds_alternative<MapPtr>(m_value); }

    // The value as that kind; none (or an empty list or map) when it is another.
    std::optional<bool> boolean() const;
    std::optional<double> number() const;
    std::optional<QString> text() const;
    const List &list() const;
    const Map &entries() const;
    // The text, or the empty text when the value is not one.
    QString textOr(const QString &fallback = QString()) const { return text().value_or(fallback); }

    // The same object: the same shared list or map, or two equal plain values.
    bool sameObject(const MetadataEditValue &other) const;

    // For QML: none is an invalid QVariant, lists become QVariantList, maps QVariantMap.
    QVariant toVariant() const;
    // From QML: a string list or variant list becomes a list, a map a map;
    // strings, booleans and numbers keep their kind; anything else is none.
    static MetadataEditValue fromVariant(const QVariant &value);

private:
    using ListPtr = std::shared_ptr<const List>;
    using MapPtr = std::shared_ptr<const Map>;
    std::variant<std::monostate, bool, double, QString, ListPtr, MapPtr> m_value;
};

// Equality of draft values: the same object or two equal numbers are equal;
// two lists when of the same length and equal element by element; two maps
// when of the same size and every key of `a` is in `b` with an equal value
// (key order does not matter); otherwise plain equality (none equals only
// none, a list never equals a text).
bool metadataEditValueEquals(const MetadataEditValue &a, const MetadataEditValue &b);

// A value as a list of texts: the trimmed non-blank texts of a list (other
// elements dropped, duplicates kept, order kept), a non-blank text as a list
// of its trimmed self, anything else as the empty list.
QStringList metadataStringList(const MetadataEditValue &value);

// The first text of metadataStringList(value), else the empty text.
QString metadataFirstString(const MetadataEditValue &value);

// Two values as sets of texts (metadataStringList): order and repetition do
// not count, letter case does.
bool metadataEditStringListEquals(const MetadataEditValue &a, const MetadataEditValue &b);

} // namespace zorvan
