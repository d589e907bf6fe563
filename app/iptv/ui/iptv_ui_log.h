/*
 * Declares the logging category that the IPTV screens' code shares.
 */
#pragma once

#include <QLoggingCategory>

namespace zorvan {
const QLoggingCategory &lcIptvUi();
} // namespace zorvan
