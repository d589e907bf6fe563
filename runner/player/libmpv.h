#pragma once

#include <QString>

#include <vector>

namespace zorvan::runner {

// libmpv as the runner uses it: opened from its shared object when a player is
// first initialised, never at start-up, so a run that only browses does not
// load it and its codecs. The runner's mpv_* calls (declared by
// <mpv/client.h> and <mpv/render.h>) are thin forwarders to the functions
// resolved here; before a successful load they return libmpv's own
// "uninitialized" status or a null handle.
class LibmpvLibrary
{
public:
    // The shared object the program opens.
    static constexpr const char *kFileName = "libmpv.so.2";

    // Opens `fileName` and resolves every function the runner calls; a library
    // that cannot be opened or lacks one of them stays unusable, with the reason.
    explicit LibmpvLibrary(const char *fileName);
    ~LibmpvLibrary();
    LibmpvLibrary(const LibmpvLibrary &) = delete;
    LibmpvLibrary &operator=(const LibmpvLibrary &) = delete;

    bool isLoaded() const { return m_error.isEmpty(); }
    // Why the library is unusable; empty when it is loaded.
    const QString &error() const { return m_error; }
    // The resolved function in `slot` (the order of the forwarders' table).
    void *function(int slot) const { return isLoaded() ? m_functions[std::size_t(slot)] : nullptr; }

    // The process's one library, opened by the first call from any thread
    // (callers racing for it wait for that one load) and kept to the end.
    static const LibmpvLibrary &shared();

private:
    void *m_handle = nullptr;
    std::vector<void *> m_functions;
    QString m_error;
};

} // namespace zorvan::runner
