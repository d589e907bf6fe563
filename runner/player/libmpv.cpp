/*
 * Defines the mpv_* functions under the names and C linkage that libmpv's headers declare, so
 * callers use the ordinary API while the real library is opened at run time. A call goes from its
 * forwarder through resolved() to the shared LibmpvLibrary, which loads on first use, and then to
 * the pointer in that function's slot. Slots and symbol names are generated from one macro list.
 * If loading failed, each slot answers null and the forwarder returns its fallback or does
 * nothing.
 */
#include "runner/player/libmpv.h"

#include <mpv/client.h>
#include <mpv/render.h>

#include <dlfcn.h>

#include <utility>

namespace zorvan::runner {

namespace {

// Every libmpv function the runner calls, in slot order.
#define ZORVAN_LIBMPV_FUNCTIONS(X)                                                                                     \
    X(mpv_client_api_version)                                                                                          \
    X(mpv_error_string)                                                                                                \
    X(mpv_create)                                                                                                      \
    X(mpv_initialize)                                                                                                  \
    X(mpv_destroy)                                                                                                     \
    X(mpv_terminate_destroy)                                                                                           \
    X(mpv_set_option_string)                                                                                           \
    X(mpv_command)                                                                                                     \
    X(mpv_command_string)                                                                                              \
    X(mpv_command_async)                                                                                               \
    X(mpv_set_property_async)                                                                                          \
    X(mpv_get_property_async)                                                                                          \
    X(mpv_observe_property)                                                                                            \
    X(mpv_request_log_messages)                                                                                        \
    X(mpv_wait_event)                                                                                                  \
    X(mpv_wakeup)                                                                                                      \
    X(mpv_render_context_create)                                                                                       \
    X(mpv_render_context_set_update_callback)                                                                          \
    X(mpv_render_context_render)                                                                                       \
    X(mpv_render_context_free)

// One enumerator per listed function, counted from 0, so slotCount equals the length of the list
// and sizes the pointer table.
enum Slot {
#define ZORVAN_SLOT(name) slot_##name,
    ZORVAN_LIBMPV_FUNCTIONS(ZORVAN_SLOT)
#undef ZORVAN_SLOT
            slotCount
};

// Expanded from the same list as Slot, so kNames[slot_mpv_create] is "mpv_create". A function
// added to the list gets its slot and its name together.
constexpr const char *kNames[] = {
#define ZORVAN_NAME(name) #name,
        ZORVAN_LIBMPV_FUNCTIONS(ZORVAN_NAME)
#undef ZORVAN_NAME
};

// Fn must be the type of the function in that slot, because the cast checks nothing. The
// forwarders derive both from one function name. The result is null when the library is unusable.
template <typename Fn>
Fn resolved(Slot slot)
{
    return reinterpret_cast<Fn>(LibmpvLibrary::shared().function(slot));
}

} // namespace

LibmpvLibrary::LibmpvLibrary(const char *fileName) : m_functions(slotCount, nullptr)
{
    // Local binding: libmpv's codecs and their libraries stay out of the
    // program's global symbol scope. Never unmapped once opened: libmpv and its
    // libraries keep process-wide state that does not survive an unload.
    m_handle = ::dlopen(fileName, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!m_handle) {
        // dlerror is read once, straight after the failure, because reading it clears the message.
        // It may return null, and then the file name stands in for the reason.
        const char *why = ::dlerror();
        m_error = QStringLiteral("libmpv could not be loaded: %1").arg(QString::fromLocal8Bit(why ? why : fileName));
        return;
    }
    // Loading is all or nothing: a single missing symbol sets m_error, which makes isLoaded()
    // false, so callers do not meet a half-filled table. Searching by handle finds the library's
    // functions and not the forwarders of the same name in this program.
    for (int slot = 0; slot < slotCount; ++slot) {
        m_functions[std::size_t(slot)] = ::dlsym(m_handle, kNames[slot]);
        if (!m_functions[std::size_t(slot)]) {
            m_error = QStringLiteral("libmpv could not be loaded: %1 has no %2")
                              .arg(QString::fromLocal8Bit(fileName), QLatin1String(kNames[slot]));
            ::dlclose(std::exchange(m_handle, nullptr));
            m_functions.assign(slotCount, nullptr);
            return;
        }
    }
}

// The handle is null after a failed load, since the constructor has already closed it. With
// RTLD_NODELETE, closing gives up the reference but keeps the code mapped.
LibmpvLibrary::~LibmpvLibrary()
{
    if (m_handle)
        ::dlclose(m_handle);
}

// The static is initialised once, so a failed load is remembered too: later calls get the same
// error without another attempt.
const LibmpvLibrary &LibmpvLibrary::shared()
{
    // Never closed: libmpv's teardown threads may outlive every player.
    static const LibmpvLibrary *library = new LibmpvLibrary(kFileName);
    return *library;
}

} // namespace zorvan::runner

// The forwarders. Each resolves through the shared library (loading it on the
// first call) and answers like libmpv does for a player that is not there
// when it cannot be loaded.
using zorvan::runner::resolved;

// The function type comes from the header's declaration, so a forwarder passing wrong arguments
// does not compile. The macro declares fn and returns, so it is the whole body of a function;
// functions returning void cannot use it and test the pointer themselves.
#define ZORVAN_CALL(name, fallback, ...)                                                                               \
    const auto fn = resolved<decltype(&::name)>(zorvan::runner::slot_##name);                                          \
    return fn ? fn(__VA_ARGS__) : fallback

extern "C" {

unsigned long mpv_client_api_version(void)
{
    // The trailing comma passes an empty argument list, giving fn(). Without the library the
    // version reads 0.
    ZORVAN_CALL(mpv_client_api_version, 0UL, );
}

const char *mpv_error_string(int error)
{
    ZORVAN_CALL(mpv_error_string, "libmpv is not loaded", error);
}

mpv_handle *mpv_create(void)
{
    ZORVAN_CALL(mpv_create, nullptr, );
}

// The fallback status is negative, like libmpv's other errors, so a caller's "< 0" test takes its
// normal failure path.
int mpv_initialize(mpv_handle *ctx)
{
    ZORVAN_CALL(mpv_initialize, MPV_ERROR_UNINITIALIZED, ctx);
}

// Does nothing without the library; mpv_create returned null in that case, so there is no player
// to release.
void mpv_destroy(mpv_handle *ctx)
{
    if (const auto fn = resolved<decltype(&::mpv_destroy)>(zorvan::runner::slot_mpv_destroy))
        fn(ctx);
}

void mpv_terminate_destroy(mpv_handle *ctx)
{
    if (const auto fn = resolved<decltype(&::mpv_terminate_destroy)>(zorvan::runner::slot_mpv_terminate_destroy))
        fn(ctx);
}

int mpv_set_option_string(mpv_handle *ctx, const char *name, const char *data)
{
    ZORVAN_CALL(mpv_set_option_string, MPV_ERROR_UNINITIALIZED, ctx, name, data);
}

int mpv_command(mpv_handle *ctx, const char **args)
{
    ZORVAN_CALL(mpv_command, MPV_ERROR_UNINITIALIZED, ctx, args);
}

int mpv_command_string(mpv_handle *ctx, const char *args)
{
    ZORVAN_CALL(mpv_command_string, MPV_ERROR_UNINITIALIZED, ctx, args);
}

// On the fallback status nothing was queued, so no reply event follows; a caller that waits for
// one has to look at the result first.
int mpv_command_async(mpv_handle *ctx, uint64_t reply_userdata, const char **args)
{
    ZORVAN_CALL(mpv_command_async, MPV_ERROR_UNINITIALIZED, ctx, reply_userdata, args);
}

int mpv_set_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format, void *data)
{
    ZORVAN_CALL(mpv_set_property_async, MPV_ERROR_UNINITIALIZED, ctx, reply_userdata, name, format, data);
}

int mpv_get_property_async(mpv_handle *ctx, uint64_t reply_userdata, const char *name, mpv_format format)
{
    ZORVAN_CALL(mpv_get_property_async, MPV_ERROR_UNINITIALIZED, ctx, reply_userdata, name, format);
}

int mpv_observe_property(mpv_handle *mpv, uint64_t reply_userdata, const char *name, mpv_format format)
{
    ZORVAN_CALL(mpv_observe_property, MPV_ERROR_UNINITIALIZED, mpv, reply_userdata, name, format);
}

int mpv_request_log_messages(mpv_handle *ctx, const char *min_level)
{
    ZORVAN_CALL(mpv_request_log_messages, MPV_ERROR_UNINITIALIZED, ctx, min_level);
}

mpv_event *mpv_wait_event(mpv_handle *ctx, double timeout)
{
    // Static because the caller reads the event after the return, and callers dereference the
    // result without a null check. This fallback returns at once and does not wait for the
    // timeout.
    static mpv_event none{}; // MPV_EVENT_NONE
    ZORVAN_CALL(mpv_wait_event, &none, ctx, timeout);
}

void mpv_wakeup(mpv_handle *ctx)
{
    if (const auto fn = resolved<decltype(&::mpv_wakeup)>(zorvan::runner::slot_mpv_wakeup))
        fn(ctx);
}

// The fallback leaves *res unwritten, so the status must be checked before the context is used.
int mpv_render_context_create(mpv_render_context **res, mpv_handle *mpv, mpv_render_param *params)
{
    ZORVAN_CALL(mpv_render_context_create, MPV_ERROR_UNINITIALIZED, res, mpv, params);
}

// Without the library the callback is not registered and is not called.
void mpv_render_context_set_update_callback(mpv_render_context *ctx, mpv_render_update_fn callback, void *callback_ctx)
{
    if (const auto fn = resolved<decltype(&::mpv_render_context_set_update_callback)>(
                zorvan::runner::slot_mpv_render_context_set_update_callback))
        fn(ctx, callback, callback_ctx);
}

int mpv_render_context_render(mpv_render_context *ctx, mpv_render_param *params)
{
    ZORVAN_CALL(mpv_render_context_render, MPV_ERROR_UNINITIALIZED, ctx, params);
}

// libmpv requires the render context to be freed before the player it was created from is
// destroyed.
void mpv_render_context_free(mpv_render_context *ctx)
{
    if (const auto fn = resolved<decltype(&::mpv_render_context_free)>(zorvan::runner::slot_mpv_render_context_free))
        fn(ctx);
}

} // extern "C"
