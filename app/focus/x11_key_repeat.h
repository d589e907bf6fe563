#pragma once

namespace zorvan {

// On X11, asks the server for detectable auto-repeat for this client: a held
// key then arrives as presses followed by one release, never as the
// release-press pairs whose release can be read before its press under load.
// Once per process; nothing on other platforms. True when the server agreed.
bool requestX11DetectableAutoRepeat();

} // namespace zorvan
