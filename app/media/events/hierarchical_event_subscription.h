#pragma once

#include "app/media/events/hierarchical_event_mixin.h"
#include "app/utils/base_notifier.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// What a screen shows, asked again for every event so that the filter follows
// the screen: whether it still listens, the one server it shows (none: any),
// and the items it shows by global key or, without those, by bare id (neither:
// every item). A missing getter answers "none".
struct HierarchicalEventScope
{
    std::function<bool()> isActive;
    std::function<std::optional<QString>()> serverId;
    std::function<std::optional<QSet<QString>>()> itemIds;
    std::function<std::optional<QSet<QString>>()> globalKeys;
};

// Whether `event` concerns what `scope` shows now. An inactive scope (or one
// without an activity test) takes nothing; an event of another server is
// dropped even when its item id matches; global keys, when given, decide over
// bare ids.
template <typename Event>
bool hierarchicalEventConcerns(const Event &event, const HierarchicalEventScope &scope)
{
    if (!scope.isActive || !scope.isActive())
        return false;
    if (scope.serverId) {
        const std::optional<QString> server = scope.serverId();
        if (server && event.serverId != *server)
            return false;
    }
    if (scope.globalKeys) {
        if (const std::optional<QSet<QString>> keys = scope.globalKeys())
            return event.affectsAnyGlobalKey(*keys);
    }
    if (scope.itemIds) {
        if (const std::optional<QSet<QString>> ids = scope.itemIds())
            return event.affectsAnyOf(*ids);
    }
    return true;
}

// Listens to a notifier of item events (watch state, deletions) and hands
// `onEvent` only those that concern what `scope` shows at that moment. The
// owner keeps the subscription and drops it when it goes away.
template <typename Event>
[[nodiscard]] NotifierSubscription subscribeToHierarchicalEvents(BaseNotifier<Event> &notifier,
                                                                 std::function<void(const Event &)> onEvent,
                                                                 HierarchicalEventScope scope)
{
    return notifier.listen([onEvent = std::move(onEvent), scope = std::move(scope)](const Event &event) {
        if (hierarchicalEventConcerns(event, scope))
            onEvent(event);
    });
}

} // namespace zorvan
