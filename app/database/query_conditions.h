#pragma once

#include "app/database/sqlite_connection.h"

#include <QString>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::db {

// A WHERE condition built from parts joined by AND, with its bound values.
class Condition
{
public:
    Condition &add(std::string part)
    {
        m_sql += (m_sql.empty() ? "" : " AND ") + std::move(part);
        return *this;
    }
    Condition &add(std::string part, SqlValue value)
    {
        add(std::move(part));
        m_params.push_back(std::move(value));
        return *this;
    }
    Condition &add(std::string part, const QString &value) { return add(std::move(part), sqlText(value)); }
    // An absent value matches only NULL; a present one (the empty text
    // included) only an equal value.
    Condition &nullableText(const char *column, const std::optional<QString> &value)
    {
        if (!value)
            return add(std::string(column) + " IS NULL");
        return add(std::string(column) + " = ?", *value);
    }
    // "<column> IN (?, ...)" over the given values.
    Condition &in(const char *column, const std::vector<SqlValue> &values)
    {
        std::string marks;
        for (size_t i = 0; i < values.size(); ++i)
            marks += i ? ", ?" : "?";
        add(std::string(column) + " IN (" + marks + ")");
        m_params.insert(m_params.end(), values.begin(), values.end());
        return *this;
    }

    const std::string &sql() const { return m_sql; }
    const std::vector<SqlValue> &params() const { return m_params; }

private:
    std::string m_sql;
    std::vector<SqlValue> m_params;
};

// The most values one IN list carries; longer lists are split.
inline constexpr size_t kValuesPerInList = 500;

// Calls f(values) once per slice of at most kValuesPerInList texts, in order,
// each slice ready to bind as one IN list.
template <typename F>
void forEachInList(const std::vector<QString> &texts, F &&f)
{
    for (size_t first = 0; first < texts.size(); first += kValuesPerInList) {
        std::vector<SqlValue> values;
        const size_t end = std::min(texts.size(), first + kValuesPerInList);
        values.reserve(end - first);
        for (size_t i = first; i < end; ++i)
            values.push_back(sqlText(texts[i]));
        f(values);
    }
}

} // namespace zorvan::db
