#pragma once

namespace zorvan {

// What kind of device and platform the application runs on.
class PlatformDetector {
public:
    // The TV answer of the form-factor detection once it has completed; false before.
    static bool isTV();
    static bool isDesktopOS() { return true; }
    static bool supportsExternalPlayers() { return true; }
    static bool supportsPictureInPicture() { return false; }
    // Recorded by the form-factor detection when it completes.
    static void setTvDetectionResult(bool isTv);
};

} // namespace zorvan
