#include "keelson_plugin/keelson_plugin.h"

namespace keelson {

void registerKeelsonPlugin() {}

} // namespace keelson
