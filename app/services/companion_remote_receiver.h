#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zorvan {

// The commands of a connected companion remote that only the main screen can
// perform. One receiver serves the process; the main screen that wired it
// owns its slots and clears them when it goes, unless a newer main screen has
// taken it over. UI thread only.
class CompanionRemoteReceiver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    struct Slots
    {
        std::function<void()> tabNext;
        std::function<void()> tabPrevious;
        std::function<void()> tabDiscover;
        std::function<void()> tabLibraries;
        std::function<void()> tabSearch;
        std::function<void()> tabDownloads;
        std::function<void()> tabSettings;
        std::function<void()> home;
        // The command's data field "query", when given.
        std::function<void(const std::optional<QString> &)> search;
    };

    const void *owner() const { return m_owner; }
    // `owner` takes the receiver over with its slots.
    void wire(const void *owner, Slots callbacks);
    // Clears the slots and the owner when `owner` still holds them.
    void releaseIfOwner(const void *owner);
    // Runs the slot of the command `type` when it is set; whether one ran.
    bool handleCommand(const QString &type, const QVariantMap &data = {});

private:
    const void *m_owner = nullptr;
    Slots m_slots;
};

} // namespace zorvan
