/*
 * Defines the category object that the header's declaration refers to.
 */
#include "app/screens/livetv/livetv_actions_log.h"

Q_LOGGING_CATEGORY(lcLiveTvActions, "zorvan.livetv.actions")
