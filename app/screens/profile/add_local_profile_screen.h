#pragma once

#include "app/profiles/profile.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class ProfileRegistry;

// What the add-local-profile screen does around its save: the next page
// (choosing the profile's first connection), closing itself with a result,
// and whether it is still shown.
struct AddLocalProfileScreenHooks
{
    std::function<QCoro::Task<void>(LocalProfile profile)> pushAddConnection;
    std::function<void(bool result)> pop;
    std::function<bool()> isMounted;
};

// The state of the page that creates a local profile (a name and an optional
// PIN). Saving stores the profile, shows the page that adds its first
// connection and, when that is closed, closes this page with true. UI thread only.
class AddLocalProfileScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen's C++ with its registry and navigation")
    Q_PROPERTY(QString name READ name WRITE setName NOTIFY nameChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(bool hasPin READ hasPin NOTIFY pinChanged)
public:
    AddLocalProfileScreenState(ProfileRegistry &profiles, AddLocalProfileScreenHooks hooks, QObject *parent = nullptr);
    ~AddLocalProfileScreenState() override;

    // The name field's text.
    QString name() const { return m_name; }
    void setName(const QString &name);
    bool saving() const { return m_saving; }
    bool hasPin() const { return m_pinHash.has_value(); }
    // The set-PIN and clear-PIN actions: the hash of the confirmed PIN, or none.
    void setPinHash(std::optional<QString> pinHash);

    // Stores the profile named by the trimmed name (nothing for a blank name
    // or while a save runs), then moves on to its first connection. A failed
    // write leaves the page open and reaches the caller.
    QCoro::Task<void> saveAndContinue();

Q_SIGNALS:
    void nameChanged();
    void savingChanged();
    void pinChanged();

private:
    void setSaving(bool saving);
    bool isMounted() const { return !m_hooks.isMounted || m_hooks.isMounted(); }

    ProfileRegistry &m_profiles;
    AddLocalProfileScreenHooks m_hooks;
    QString m_name;
    std::optional<QString> m_pinHash;
    bool m_saving = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvan
