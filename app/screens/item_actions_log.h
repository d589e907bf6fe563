#pragma once

#include <QLoggingCategory>

// The item action pages: the Plex match screen and the metadata editor with
// its artwork picker.
Q_DECLARE_LOGGING_CATEGORY(lcItemActions)
