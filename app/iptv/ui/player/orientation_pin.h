#pragma once

#include <functional>
#include <optional>

namespace zorvan {

enum class HeldOrientation { portrait, landscape };

// Asks the platform to hold one orientation, once per change: asking again
// for the orientation last asked for does nothing.
class OrientationPin
{
public:
    using Request = std::function<void(HeldOrientation)>;
    explicit OrientationPin(Request request) : m_request(std::move(request)) {}

    void pin(HeldOrientation orientation);
    std::optional<HeldOrientation> requested() const { return m_requested; }

private:
    Request m_request;
    std::optional<HeldOrientation> m_requested;
};

} // namespace zorvan
