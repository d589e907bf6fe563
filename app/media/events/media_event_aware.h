#pragma once

#include "app/media/events/deletion_notifier.h"
#include "app/media/events/hierarchical_event_subscription.h"
#include "app/media/events/watch_state_notifier.h"
#include "app/mixins/screen_state.h"

#include <QSet>
#include <QString>

#include <optional>

namespace zorvan {

// Follows the watch-state events of the items on screen from the end of init
// to the start of dispose; an event reaching a screen no longer mounted is
// dropped. The host gives the notifier (its context's) and the selectors.
template <typename Base>
class WatchStateAware : public Base
{
public:
    using Base::Base;

protected:
    virtual WatchStateNotifier &watchStateNotifier() = 0;
    virtual std::optional<QSet<QString>> watchedIds() const = 0;
    virtual std::optional<QSet<QString>> watchedGlobalKeys() const = 0;
    virtual std::optional<QString> watchStateServerId() const = 0;
    virtual void onWatchStateChanged(const WatchStateEvent &event) = 0;

    void initState() override
    {
        Base::initState();
        m_watchSubscription = subscribeToHierarchicalEvents<WatchStateEvent>(
                watchStateNotifier(), [this](const WatchStateEvent &event) { onWatchStateChanged(event); },
                {.isActive = [this] { return this->isMounted(); },
                 .serverId = [this] { return watchStateServerId(); },
                 .itemIds = [this] { return watchedIds(); },
                 .globalKeys = [this] { return watchedGlobalKeys(); }});
    }
    void dispose() override
    {
        m_watchSubscription.cancel();
        Base::dispose();
    }

private:
    NotifierSubscription m_watchSubscription;
};

// The same for deletion events, with selectors of its own.
template <typename Base>
class DeletionAware : public Base
{
public:
    using Base::Base;

protected:
    virtual DeletionNotifier &deletionNotifier() = 0;
    virtual std::optional<QSet<QString>> deletionIds() const = 0;
    virtual std::optional<QSet<QString>> deletionGlobalKeys() const = 0;
    virtual std::optional<QString> deletionServerId() const = 0;
    virtual void onDeletionEvent(const DeletionEvent &event) = 0;

    void initState() override
    {
        Base::initState();
        m_deletionSubscription = subscribeToHierarchicalEvents<DeletionEvent>(
                deletionNotifier(), [this](const DeletionEvent &event) { onDeletionEvent(event); },
                {.isActive = [this] { return this->isMounted(); },
                 .serverId = [this] { return deletionServerId(); },
                 .itemIds = [this] { return deletionIds(); },
                 .globalKeys = [this] { return deletionGlobalKeys(); }});
    }
    void dispose() override
    {
        m_deletionSubscription.cancel();
        Base::dispose();
    }

private:
    NotifierSubscription m_deletionSubscription;
};

// Deletions of exactly the items whose watch state the screen follows.
template <typename Base>
class DeletionMirrorsWatchState : public Base
{
public:
    using Base::Base;

protected:
    std::optional<QSet<QString>> deletionIds() const override { return this->watchedIds(); }
    std::optional<QSet<QString>> deletionGlobalKeys() const override { return this->watchedGlobalKeys(); }
    std::optional<QString> deletionServerId() const override { return this->watchStateServerId(); }
};

} // namespace zorvan
