#pragma once

#include "app/widgets/sheets/rating_bottom_sheet.h"

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan::test {

// Rating targets as a test sets them: `target` for every item (none: no
// match), or `failure` thrown; counts how often its cache was cleared.
class FakeTargets final : public RatingTargetResolver
{
public:
    struct Script
    {
        // Holds a default context from the start, so an untouched script is a match; reset it for
        // no match.
        std::optional<TrackerRatingContext> target = TrackerRatingContext{};
        std::exception_ptr failure;
        int resolves = 0;
        int clears = 0;
        std::function<bool()> animeMappingEnabled;
    };
    explicit FakeTargets(std::shared_ptr<Script> script) : m_script(std::move(script)) {}

    QCoro::Task<std::optional<TrackerRatingContext>> resolveForRating(MediaItem) override
    {
        // Counted before the throw, so failed lookups count too.
        ++m_script->resolves;
        // Thrown inside the coroutine, so it reaches whoever awaits the task.
        if (m_script->failure)
            std::rethrow_exception(m_script->failure);
        co_return std::optional<TrackerRatingContext>(m_script->target);
    }
    void clearCache() override { ++m_script->clears; }

private:
    std::shared_ptr<Script> m_script;
};

class FakeSheetTrackers final : public RatingSheetTrackers
{
public:
    std::vector<RatingTrackerSource> connectedSources() const override { return sources; }
    bool animeTrackerConnected() const override { return anime; }
    std::unique_ptr<RatingTargetResolver> makeResolver(std::shared_ptr<MediaServerClient>,
                                                       std::function<bool()> animeMappingEnabled) override
    {
        ++resolversMade;
        // Kept so a test can call what the latest caller passed in.
        script->animeMappingEnabled = std::move(animeMappingEnabled);
        return std::make_unique<FakeTargets>(script);
    }
    void change() { Q_EMIT changed(); }

    std::vector<RatingTrackerSource> sources;
    bool anime = false;
    int resolversMade = 0;
    std::shared_ptr<FakeTargets::Script> script = std::make_shared<FakeTargets::Script>();
};

} // namespace zorvan::test
