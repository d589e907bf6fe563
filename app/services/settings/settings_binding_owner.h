#pragma once

#include "app/services/settings/preference_keys.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QMetaObject>

#include <functional>
#include <memory>
#include <vector>

namespace zorvan {

class PreferenceServices;
class SettingsService;

// Runs a callback with the SettingsService once bound and again whenever one
// of a fixed list of keys changes. bind() doubles as a reload; dispose() is
// final. `preferences` outlives the owner.
class SettingsBindingOwner
{
public:
    using Callback = std::function<void(SettingsService &)>;

    SettingsBindingOwner(PreferenceServices &preferences, Callback onChanged,
                         std::vector<std::shared_ptr<const PrefBase>> prefs);
    template <typename... P>
    static std::vector<std::shared_ptr<const PrefBase>> prefList(const P &...prefs)
    {
        return {prefs.clone()...};
    }
    ~SettingsBindingOwner();
    SettingsBindingOwner(const SettingsBindingOwner &) = delete;
    SettingsBindingOwner &operator=(const SettingsBindingOwner &) = delete;

    // Binds to the context's SettingsService (or joins the bind under way), then runs the callback.
    QCoro::Task<void> bind();
    // Runs the callback with the bound service now.
    void refresh();
    void dispose();
    bool isDisposed() const;

private:
    struct State;
    static QCoro::Task<void> runBind(std::shared_ptr<State> state, quint64 generation);
    std::shared_ptr<State> m_state;
};

} // namespace zorvan
