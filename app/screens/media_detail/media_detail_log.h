#pragma once

#include <QLoggingCategory>

// The media detail screen: its loads, paging, actions and downloads.
Q_DECLARE_LOGGING_CATEGORY(lcMediaDetail)
