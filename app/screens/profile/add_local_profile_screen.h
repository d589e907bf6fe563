#pragma once

#include "app/profiles/profile.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class ProfileRegistry;

// Shows the PIN dialog titled `title`; the four digits, or none when cancelled.
using PinDialogPrompt = std::function<QCoro::Task<std::optional<QString>>(QString title)>;

// A new PIN entered twice: "Set PIN", then "Confirm PIN". The PIN when both
// entries match; none when either dialog was cancelled or the screen went
// away meanwhile; on a mismatch `onMismatch` runs and none is answered (no
// second try).
QCoro::Task<std::optional<QString>> captureAndConfirmPin(PinDialogPrompt prompt, std::function<bool()> isMounted,
                                                         std::function<void()> onMismatch,
                                                         const i18n::Translations &texts);

// What the add-local-profile screen does around its save: the next page
// (choosing the profile's first connection), closing itself with a result,
// and whether it is still shown.
struct AddLocalProfileScreenHooks
{
    std::function<QCoro::Task<void>(LocalProfile profile)> pushAddConnection;
    std::function<void(bool result)> pop;
    std::function<bool()> isMounted;
    // A new PIN entered twice (captureAndConfirmPin with the "PINs don't
    // match" snack bar); none when it was not confirmed.
    std::function<QCoro::Task<std::optional<QString>>()> captureConfirmedPin;
    // Closes the page without a result.
    std::function<void()> dismiss;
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
    // Continue is enabled: not saving and a name that is not blank.
    Q_PROPERTY(bool canContinue READ canContinue NOTIFY canContinueChanged)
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
    const std::optional<QString> &pinHash() const { return m_pinHash; }
    bool canContinue() const { return !m_saving && !m_name.trimmed().isEmpty(); }

    // Asks for a new PIN twice; a confirmed one replaces the held hash, which
    // stays as it was otherwise. Nothing is stored before saving.
    QCoro::Task<void> setPin();
    // Drops the held hash.
    Q_INVOKABLE void clearPin() { setPinHash(std::nullopt); }
    // The buttons: set or change the PIN, continue, cancel.
    Q_INVOKABLE void requestSetPin();
    Q_INVOKABLE void requestContinue();
    Q_INVOKABLE void cancel();

    // Stores the profile named by the trimmed name (nothing for a blank name
    // or while a save runs), then moves on to its first connection. A failed
    // write leaves the page open and reaches the caller.
    QCoro::Task<void> saveAndContinue();

Q_SIGNALS:
    void nameChanged();
    void savingChanged();
    void pinChanged();
    void canContinueChanged();

private:
    void setSaving(bool saving);
    bool isMounted() const { return !m_hooks.isMounted || m_hooks.isMounted(); }

    ProfileRegistry &m_profiles;
    AddLocalProfileScreenHooks m_hooks;
    QString m_name;
    std::optional<QString> m_pinHash;
    bool m_saving = false;
    LifeGuard m_life;
};

} // namespace zorvan
