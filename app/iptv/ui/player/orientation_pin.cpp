/*
 * Passes an orientation to the callback only when it differs from the last one.
 */
#include "app/iptv/ui/player/orientation_pin.h"

namespace zorvan {

void OrientationPin::pin(HeldOrientation orientation)
{
    if (m_requested == orientation)
        return;
    // Stored before the callback runs, so a nested call for the same orientation stops above.
    m_requested = orientation;
    if (m_request)
        m_request(orientation);
}

} // namespace zorvan
