/*
 * Defines the item actions' logging category, which the header only declares.
 */
#include "app/screens/item_actions_log.h"

Q_LOGGING_CATEGORY(lcItemActions, "zorvan.itemactions")
