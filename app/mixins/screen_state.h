#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/utils/async/life_guard.h"

#include <functional>

namespace zorvan {

// The lifecycle a screen's state goes through, and the base its mixins stack
// on: mount() runs the init chain once when the screen is inserted, unmount()
// the dispose chain once when it is removed. A mixin is a class template over
// the state below it (`class BrowseTabState : public DeletionAware<WatchStateAware<ScreenState>>`):
// its initState() first runs the one below and then adds its own work; its
// dispose() first releases what it holds and then runs the one below. So the
// order of the stack, base first, is the order of init and the reverse of
// dispose. UI thread only.
class ScreenState
{
public:
    ScreenState() = default;
    virtual ~ScreenState() { m_life.end(); }
    ScreenState(const ScreenState &) = delete;
    ScreenState &operator=(const ScreenState &) = delete;

    // Inserted: mounted from now on, then the init chain. Once.
    void mount()
    {
        if (m_phase != Phase::created)
            return;
        m_phase = Phase::mounted;
        initState();
    }
    // Removed: not mounted from now on (late events and answers are dropped),
    // then the dispose chain. Once, and only after mount().
    void unmount()
    {
        if (m_phase != Phase::mounted)
            return;
        m_phase = Phase::unmounted;
        dispose();
    }
    bool isMounted() const { return m_phase == Phase::mounted; }

    // Runs `update`, then asks the host to rebuild.
    void setState(const std::function<void()> &update = {})
    {
        if (update)
            update();
        markNeedsBuild();
    }

protected:
    virtual void initState() {}
    virtual void dispose() {}
    // The host's rebuild: a QObject state emits its change signal here.
    virtual void markNeedsBuild() {}
    // Ends the state's coroutines quietly once it is destroyed:
    // `co_await screenLife().guard(load())`, or a token's `alive()`.
    const LifeGuard &screenLife() const { return m_life; }

private:
    enum class Phase { created, mounted, unmounted };
    Phase m_phase = Phase::created;
    LifeGuard m_life;
};

// setState for work that may finish after the screen went away (an answer,
// a timer): the update runs, and the screen rebuilds, only while mounted.
template <typename Base>
class MountedSetStateMixin : public Base
{
public:
    using Base::Base;

    // True when the update ran.
    bool setStateIfMounted(const std::function<void()> &update)
    {
        if (!this->isMounted())
            return false;
        this->setState(update);
        return true;
    }

    // `fn` for later (a frame callback, a timer): it runs only while the
    // state still lives and is mounted.
    std::function<void()> whileMounted(std::function<void()> fn) const
    {
        return [this, life = this->screenLife().token(), fn = std::move(fn)] {
            if (life.alive() && this->isMounted())
                fn();
        };
    }
};

// A tab the main screen refreshes as a whole: primeRefresh() when it has
// primed the online servers, fullRefresh() when it invalidates every screen.
// The main screen reaches it through FullRefreshableTab (app/mixins/tab_hooks.h).
template <typename Base>
class FullRefreshable : public Base, public FullRefreshableTab
{
public:
    using Base::Base;
};

} // namespace zorvan
