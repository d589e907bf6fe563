#pragma once

#include "app/mixins/screen_state.h"
#include "app/services/settings/preference_keys.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"

#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace zorvan {

// Settings a screen follows while it lives: a rebuild whenever one of some
// keys changes, or an effect run with a key's value. Binding needs the
// settings service (the StateError "SettingsService has not been initialized.
// ..." without it, and nothing bound); every binding is undone at dispose, in
// the order made, then the dispose below runs. The host gives its context's
// preference services.
template <typename Base>
class SettingsEffectMixin : public Base
{
public:
    using Base::Base;

    // Rebuilds the screen, while mounted, whenever one of `prefs` changes.
    void bindRebuild(const std::vector<std::shared_ptr<const PrefBase>> &prefs)
    {
        SettingsService &settings = preferenceServices().settingsInstance();
        std::vector<ObservableValueBase *> values;
        values.reserve(prefs.size());
        for (const auto &pref : prefs)
            values.push_back(&pref->bindListenableValue(settings));
        auto connections = std::make_shared<std::vector<QMetaObject::Connection>>();
        for (ObservableValueBase *value : values) {
            connections->push_back(QObject::connect(value, &ObservableValueBase::changed, [this] {
                if (this->isMounted())
                    this->setState();
            }));
        }
        m_unbinds.push_back([connections] {
            for (const auto &connection : *connections)
                QObject::disconnect(connection);
        });
    }

    // Runs `effect` with the key's value on every change and, when
    // `fireImmediately`, once now with the current value.
    template <typename T>
    void bindEffect(const Pref<T> &pref, std::function<void(const T &)> effect, bool fireImmediately = true)
    {
        ObservableValue<T> &value = pref.bindListenable(preferenceServices().settingsInstance());
        const QMetaObject::Connection connection =
                QObject::connect(&value, &ObservableValueBase::changed, [&value, effect] { effect(value.value()); });
        m_unbinds.push_back([connection] { QObject::disconnect(connection); });
        if (fireImmediately)
            effect(value.value());
    }

protected:
    virtual PreferenceServices &preferenceServices() = 0;

    void dispose() override
    {
        for (const auto &unbind : m_unbinds)
            unbind();
        m_unbinds.clear();
        Base::dispose();
    }

private:
    std::vector<std::function<void()>> m_unbinds;
};

} // namespace zorvan
