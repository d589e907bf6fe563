#pragma once

// The setting values the media model works with (the episode poster mode, the
// continue-watching action and the specials ordering) are stored settings.
#include "app/services/settings_enums.h"
