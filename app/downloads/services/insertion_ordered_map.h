#pragma once

#include <QHash>
#include <QString>

#include <list>
#include <optional>
#include <utility>

namespace zorvan {

// A map from text keys that keeps its entries in the order they were first
// put in: replacing a value keeps its place, removing and putting again moves
// it last. Lookups, puts and removals take constant time. Not thread-safe.
template <typename V>
class InsertionOrderedMap
{
public:
    using Entry = std::pair<QString, V>;
    using const_iterator = typename std::list<Entry>::const_iterator;

    InsertionOrderedMap() = default;
    InsertionOrderedMap(const InsertionOrderedMap &other) : m_entries(other.m_entries) { reindex(); }
    InsertionOrderedMap &operator=(const InsertionOrderedMap &other)
    {
        if (this != &other) {
            m_entries = other.m_entries;
            reindex();
        }
        return *this;
    }
    // std::list keeps its nodes on a move, so the index stays valid.
    InsertionOrderedMap(InsertionOrderedMap &&) noexcept = default;
    InsertionOrderedMap &operator=(InsertionOrderedMap &&) noexcept = default;

    bool contains(const QString &key) const { return m_index.contains(key); }
    qsizetype size() const { return m_index.size(); }
    bool isEmpty() const { return m_index.isEmpty(); }

    // The value of the key; null when absent.
    const V *find(const QString &key) const
    {
        const auto it = m_index.constFind(key);
        return it == m_index.constEnd() ? nullptr : &(*it)->second;
    }
    V *find(const QString &key)
    {
        const auto it = m_index.find(key);
        return it == m_index.end() ? nullptr : &(*it)->second;
    }
    std::optional<V> value(const QString &key) const
    {
        if (const V *v = find(key))
            return *v;
        return std::nullopt;
    }

    void insert(const QString &key, V value)
    {
        if (V *held = find(key)) {
            *held = std::move(value);
            return;
        }
        m_entries.emplace_back(key, std::move(value));
        m_index.insert(key, std::prev(m_entries.end()));
    }
    // Whether the key was there.
    bool remove(const QString &key)
    {
        const auto it = m_index.find(key);
        if (it == m_index.end())
            return false;
        m_entries.erase(*it);
        m_index.erase(it);
        return true;
    }
    void clear()
    {
        m_entries.clear();
        m_index.clear();
    }

    const_iterator begin() const { return m_entries.cbegin(); }
    const_iterator end() const { return m_entries.cend(); }

private:
    void reindex()
    {
        m_index.clear();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it)
            m_index.insert(it->first, it);
    }

    std::list<Entry> m_entries;
    QHash<QString, typename std::list<Entry>::iterator> m_index;
};

} // namespace zorvan
