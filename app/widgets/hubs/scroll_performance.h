#pragma once

#include "app/utils/async/life_guard.h"

#include <QHash>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class FrameScheduler;

// The card view models of a lazily built list, by index, handed back as they
// are while the list's layout inputs (`Dependencies`, compared by value), the
// item (the very same object) and the salt (the focused flag, say) are
// unchanged. Changed inputs empty it; it never holds more than 600 entries.
// One per list, owned by its host; UI thread only.
template <typename Item, typename Child, typename Dependencies>
class SliverChildMemo
{
public:
    static constexpr int capacity = 600;
    using Salt = std::optional<qint64>;

    std::optional<Child> tryGet(int index, const Item &item, const Dependencies &dependencies, Salt salt = {})
    {
        if (!sameDependencies(dependencies)) {
            m_entries.clear();
            m_dependencies = dependencies;
            return std::nullopt;
        }
        const auto found = m_entries.constFind(index);
        if (found == m_entries.cend() || found->item != &item || found->salt != salt)
            return std::nullopt;
        return found->child;
    }

    template <typename Build>
    Child widgetFor(int index, const Item &item, Build &&build, const Dependencies &dependencies, Salt salt = {})
    {
        if (!sameDependencies(dependencies)) {
            m_entries.clear();
            m_dependencies = dependencies;
        }
        const auto found = m_entries.constFind(index);
        if (found != m_entries.cend() && found->item == &item && found->salt == salt)
            return found->child;
        if (m_entries.size() > capacity - 1)
            m_entries.clear();
        Child child = build();
        m_entries.insert(index, Entry{&item, salt, child});
        return child;
    }

    void removeOutsideRange(int center, int radius)
    {
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (it.key() < center - radius || it.key() > center + radius)
                it = m_entries.erase(it);
            else
                ++it;
        }
    }
    void clear() { m_entries.clear(); }
    int size() const { return int(m_entries.size()); }
    bool contains(int index) const { return m_entries.contains(index); }

private:
    struct Entry
    {
        const Item *item = nullptr;
        Salt salt;
        Child child;
    };
    bool sameDependencies(const Dependencies &dependencies) const
    {
        return m_dependencies && *m_dependencies == dependencies;
    }

    std::optional<Dependencies> m_dependencies;
    QHash<int, Entry> m_entries;
};

// At most one new full card per frame while a pointer scrolls a list; the
// count resets after the frame in which one was taken. The count belongs to
// the frames (FrameScheduler::budget) of the window or list. UI thread only.
class CardInflationBudget
{
public:
    CardInflationBudget() = delete;
    static bool tryTake(FrameScheduler &frames);
    // Whether the nearest enclosing Flickable moves now; otherwise whether the
    // nearest vertical one does (false without one).
    static bool isScrollingContext(const QQuickItem *item);
};

// Lets a list host show skeleton cards for the cards that did not get the
// budget and rebuild once after the frame, so they become real cards.
class SkeletonUpgradeScheduler
{
public:
    // `rebuild` runs after the frame while the scheduler lives.
    SkeletonUpgradeScheduler(FrameScheduler &frames, std::function<void()> rebuild);
    ~SkeletonUpgradeScheduler() { m_life.end(); }
    SkeletonUpgradeScheduler(const SkeletonUpgradeScheduler &) = delete;
    SkeletonUpgradeScheduler &operator=(const SkeletonUpgradeScheduler &) = delete;

    void scheduleSkeletonUpgrade();
    bool isScheduled() const { return m_scheduled; }

private:
    FrameScheduler &m_frames;
    std::function<void()> m_rebuild;
    LifeGuard m_life;
    bool m_scheduled = false;
};

} // namespace zorvan
