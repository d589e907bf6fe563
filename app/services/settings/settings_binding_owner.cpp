/*
 * Connects a callback to a settings service and a list of preferences through a shared State that
 * can outlive the owner. bind() starts one background run, or joins the one under way, and its
 * result reaches the callers through a shared future. After each suspension the run compares its
 * generation with the state's, so dispose() stops it before the callback.
 */
#include "app/services/settings/settings_binding_owner.h"

#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/await_shared.h"
#include "app/utils/async/task_helpers.h"

#include <QObject>

namespace zorvan {

struct SettingsBindingOwner::State
{
    PreferenceServices *preferences = nullptr;
    std::vector<std::shared_ptr<const PrefBase>> prefs;
    Callback onChanged;
    std::vector<QMetaObject::Connection> listeners;
    std::shared_ptr<SettingsService> settings;
    std::optional<SharedFuture<void>> bindFuture;
    quint64 generation = 0;
    bool disposed = false;

    void handleChange()
    {
        // Does nothing before the first successful bind or after dispose().
        if (!disposed && settings)
            onChanged(*settings);
    }
    void detach()
    {
        for (const auto &connection : listeners)
            QObject::disconnect(connection);
        listeners.clear();
    }
};

SettingsBindingOwner::SettingsBindingOwner(PreferenceServices &preferences, Callback onChanged,
                                           std::vector<std::shared_ptr<const PrefBase>> prefs)
    : m_state(std::make_shared<State>())
{
    m_state->preferences = &preferences;
    m_state->prefs = std::move(prefs);
    m_state->onChanged = std::move(onChanged);
}

SettingsBindingOwner::~SettingsBindingOwner()
{
    dispose();
}

bool SettingsBindingOwner::isDisposed() const
{
    return m_state->disposed;
}

QCoro::Task<void> SettingsBindingOwner::bind()
{
    auto &st = *m_state;
    if (st.disposed)
        return awaitShared(SharedFuture<void>::completed());
    if (st.bindFuture)
        return awaitShared(*st.bindFuture);
    const quint64 generation = ++st.generation;
    Promise<void> pending;
    st.bindFuture = pending.future();
    auto state = m_state;
    // The state, generation and promise are passed as parameters, so they live in the coroutine's
    // frame after bind() returns, even if the owner is destroyed.
    [](std::shared_ptr<State> state, quint64 generation, Promise<void> pending) -> QCoro::Task<void> {
        std::exception_ptr error;
        try {
            co_await runBind(state, generation);
        } catch (...) {
            error = std::current_exception();
        }
        // Cleared before the promise completes, so a waiter that calls bind() again starts a new
        // run instead of joining the finished one.
        if (state->bindFuture && state->bindFuture->sameAs(pending.future()))
            state->bindFuture.reset();
        if (error)
            pending.setException(error);
        else
            pending.setValue();
    }(state, generation, pending);
    return awaitShared(pending.future());
}

QCoro::Task<void> SettingsBindingOwner::runBind(std::shared_ptr<State> state, quint64 generation)
{
    // A bind always completes in a later turn, so binds asked for in one turn share it.
    co_await NextTurn{};
    // Disposed meanwhile: its preferences may be gone with their owner.
    if (state->disposed || generation != state->generation)
        co_return;
    auto service = co_await state->preferences->settings();
    // The owner may have been disposed of while the service was awaited, so the check is repeated
    // before anything is connected.
    if (state->disposed || generation != state->generation)
        co_return;
    // A repeated bind to the same service keeps its connections and just runs the callback again;
    // connecting anew would make one change call it twice.
    if (state->settings != service) {
        state->detach();
        state->settings = service;
        // A strong pointer in the connection would keep the state, and through it the service,
        // alive.
        std::weak_ptr<State> weak = state;
        for (const auto &pref : state->prefs) {
            auto &observable = pref->bindListenableValue(*service);
            state->listeners.push_back(QObject::connect(&observable, &ObservableValueBase::changed, [weak] {
                if (auto s = weak.lock())
                    s->handleChange();
            }));
        }
    }
    state->onChanged(*service);
}

void SettingsBindingOwner::refresh()
{
    m_state->handleChange();
}

void SettingsBindingOwner::dispose()
{
    if (m_state->disposed)
        return;
    m_state->disposed = true;
    // Makes a bind that is still waiting end without running the callback.
    ++m_state->generation;
    m_state->detach();
}

} // namespace zorvan
