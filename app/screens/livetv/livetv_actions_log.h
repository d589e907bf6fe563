#pragma once

#include <QLoggingCategory>

// The live TV screens' actions: recording, the details sheet, the show schedule.
Q_DECLARE_LOGGING_CATEGORY(lcLiveTvActions)
