#pragma once

#include <QHashFunctions>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// The identifier of one server: text that is never blank. It compares, hashes
// and prints exactly as its text (kept untrimmed) and converts to text.
class ServerId
{
public:
    // Refuses blank text with an ArgumentError on the argument "value".
    explicit ServerId(const QString &value);

    static std::optional<ServerId> tryParse(const std::optional<QString> &text);
    static bool isValid(const QString &text)
    {
        for (const QChar c : text) {
            if (!c.isSpace())
                return true;
        }
        return false;
    }

    const QString &value() const { return m_value; }
    operator const QString &() const { return m_value; }
    QString toString() const { return m_value; }

    friend bool operator==(const ServerId &, const ServerId &) = default;
    friend bool operator==(const ServerId &a, const QString &b) { return a.m_value == b; }

private:
    QString m_value;
};

inline std::optional<ServerId> serverIdOrNull(const std::optional<QString> &text)
{
    return ServerId::tryParse(text);
}

inline size_t qHash(const ServerId &id, size_t seed = 0)
{
    return qHash(id.value(), seed);
}

} // namespace zorvan

template <>
struct std::hash<zorvan::ServerId>
{
    size_t operator()(const zorvan::ServerId &id) const noexcept { return qHash(id.value()); }
};
