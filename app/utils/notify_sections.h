#pragma once

#include <QVariantList>

#include <initializer_list>
#include <utility>
#include <vector>

namespace zorvan {

// The NOTIFY signals of a state whose changes all end in one place (a
// notify() or a rebuild()): each section of its properties is read as a list
// of values, and a section's signal goes out only when its values differ from
// those it showed when last told. A view bound to one section then re-reads
// nothing when another one changed.
//
//     m_sections(*this, {{&State::sessionSection, &State::sessionChanged},
//                        {&State::deviceSection, &State::deviceChanged}})
//     ...
//     m_sections.notify();   // after a change
//
// The values shown first are read by remember(), which the owner calls once
// its members are set (the end of its constructor); without it the first
// notify() emits every section. UI thread only.
// A pointer as a section value: only which object it is counts (the type
// may be incomplete where the section is read).
inline QVariant sectionPointer(const void *object)
{
    return QVariant::fromValue(quintptr(object));
}

template <typename Owner>
class NotifySections
{
public:
    using Read = QVariantList (Owner::*)() const;
    using Signal = void (Owner::*)();

    NotifySections(Owner &owner, std::initializer_list<std::pair<Read, Signal>> sections) : m_owner(owner)
    {
        for (const auto &[read, signal] : sections)
            m_sections.push_back({read, signal, {}});
    }
    NotifySections(const NotifySections &) = delete;
    NotifySections &operator=(const NotifySections &) = delete;

    // Takes the values now shown as those the view has read.
    void remember()
    {
        for (Section &section : m_sections)
            section.shown = (m_owner.*section.read)();
    }

    // Emits the signal of every section whose values changed since they were
    // last remembered or told, in the order the sections were given.
    void notify()
    {
        for (Section &section : m_sections) {
            QVariantList now = (m_owner.*section.read)();
            if (now == section.shown)
                continue;
            section.shown = std::move(now);
            Q_EMIT(m_owner.*section.signal)();
        }
    }

private:
    struct Section
    {
        Read read;
        Signal signal;
        QVariantList shown;
    };
    Owner &m_owner;
    std::vector<Section> m_sections;
};

} // namespace zorvan
