#pragma once

// How a settings row follows and changes its preference: the key's shared
// value holder of the settings service, and the one write path of the rows.

#include "app/services/settings/preference_keys.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QMetaObject>
#include <QObject>

#include <functional>
#include <memory>
#include <utility>

namespace zorvan {

// What a row runs once its new value is stored (a restart, a provider told).
template <typename T>
using SettingChanged = std::function<QCoro::Task<void>(T)>;

// The key's value, read once without following it. Throws the settings
// service's StateError ("SettingsService has not been initialized. ...")
// while start-up has not initialised the service.
template <typename T>
T settingsRead(const PreferenceServices &preferences, const Pref<T> &pref)
{
    return preferences.settingsInstance().read(pref);
}

// Writes `value` through the settings service, which then hands the key's
// value holder what the key reads back, so every row and listener of the key
// sees it; once stored, and while `owner` is alive, awaits `onChanged` with
// the value. A failed write reaches the caller, `onChanged` not run and the
// holder left as it was.
template <typename T>
QCoro::Task<void> writeSettingAndNotify(std::shared_ptr<SettingsService> settings, std::shared_ptr<const Pref<T>> pref,
                                        T value, SettingChanged<T> onChanged, LifeGuard::Token owner)
{
    co_await settings->write(*pref, value);
    if (onChanged && owner.alive())
        co_await onChanged(std::move(value));
}

// One preference as a row binds it: the key's shared value holder (made on
// first use with the stored value; the settings service refreshes it after
// every write, reset and import) and the write path. Binding throws the
// settings service's StateError while start-up has not initialised it. The
// binding keeps the service, and so the holder, alive. UI thread only.
template <typename T>
class SettingBinding
{
public:
    SettingBinding(const PreferenceServices &preferences, const Pref<T> &pref)
        : m_settings(bound(preferences)), m_pref(pref.clonePref()), m_holder(&m_pref->bindListenable(*m_settings))
    {}

    const T &value() const { return m_holder->value(); }
    const Pref<T> &pref() const { return *m_pref; }
    const QString &key() const { return m_pref->key(); }
    SettingsService &settings() const { return *m_settings; }

    // Runs `onChange` after every change of the key's value, until `receiver` goes.
    QMetaObject::Connection follow(const QObject *receiver, std::function<void()> onChange) const
    {
        return QObject::connect(m_holder, &ObservableValueBase::changed, receiver, std::move(onChange));
    }

    // The rows' write: see writeSettingAndNotify.
    QCoro::Task<void> write(T value, SettingChanged<T> onChanged, LifeGuard::Token owner) const
    {
        return writeSettingAndNotify<T>(m_settings, m_pref, std::move(value), std::move(onChanged), std::move(owner));
    }

private:
    static std::shared_ptr<SettingsService> bound(const PreferenceServices &preferences)
    {
        preferences.settingsInstance(); // the state error before start-up initialised it
        return preferences.settingsOrNull();
    }

    std::shared_ptr<SettingsService> m_settings;
    std::shared_ptr<const Pref<T>> m_pref;
    ObservableValue<T> *m_holder;
};

} // namespace zorvan
