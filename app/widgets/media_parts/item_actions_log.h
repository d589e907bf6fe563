#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The item actions: the deletion of downloads with its progress dialog, the
// collection and playlist pickers and the menu actions behind them, and the
// item action pages (the Plex match screen, the metadata editor and its
// artwork picker).
Q_DECLARE_LOGGING_CATEGORY(lcItemActions)

} // namespace zorvan
