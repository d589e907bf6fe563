#pragma once

namespace zorvan {

// Whether IPTV exists at all and whether the desktop presentation (pointer,
// keys, window full screen) applies. The composition root turns it on for a
// normal run; a test that drives the IPTV screens turns it on itself.
struct IptvFeature
{
    bool platformDecides = false;

    bool isEnabled() const { return platformDecides; }
    bool isDesktop() const { return platformDecides; }
};

} // namespace zorvan
