#pragma once

#include <memory>

namespace zorvan {

class PreferenceServices;
class StorageService;

// The storage service when it is ready now (the start-up opened the store
// before any screen asks); null while it is still being opened, which goes
// on in the background. For code that cannot wait: per-profile providers
// made on first read, the library tabs' view state.
std::shared_ptr<StorageService> storageIfReady(PreferenceServices &preferences);

} // namespace zorvan
