/* Built into every sanitized program of ours (cmake/sanitizers.cmake).

   The leak checker's interception of __tls_get_addr guesses where a dynamic
   TLS block begins: when the block's address lies 16 bytes past a page
   boundary it reads the 16 bytes before it as a glibc TLS header and keeps the
   start and size it finds there. Under AddressSanitizer's allocator those
   bytes are another chunk's, so at exit the checker scans a range made of
   garbage and its tracer dies ("Tracer caught signal 11", "LeakSanitizer has
   encountered a fatal error"), depending only on where the allocator happens
   to place one small block. tests/sanitizer/dynamic_tls_probe.c reproduces it.
   Without the interception the blocks are still found: glibc's DTV array,
   reached from each thread's static TLS, points at them. The environment's
   ASAN_OPTIONS are read after these and may override them. */
const char *__asan_default_options(void);
const char *__asan_default_options(void)
{
    return "intercept_tls_get_addr=0";
}

/* The leak checker reports at exit, when the GL stack has already unloaded
   Mesa's DRI driver: the driver's process-lifetime allocations then show as
   frames of an "<unknown module>" that no suppression can name. A sanitized
   program therefore keeps DRI drivers mapped until it exits (their closing is
   skipped), so the suppression files (tests/lsan.supp, tests/e2e/lsan.supp)
   can name the module. Every other library closes as usual, through the
   sanitizer's own dlclose. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <link.h>
#include <string.h>

static int isDriDriver(void *handle)
{
    struct link_map *map = NULL;
    if (!handle || dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !map->l_name)
        return 0;
    const char *suffix = "_dri.so";
    const size_t length = strlen(map->l_name);
    const size_t suffixLength = strlen(suffix);
    return length >= suffixLength && strcmp(map->l_name + length - suffixLength, suffix) == 0;
}

int dlclose(void *handle)
{
    static int (*next)(void *) = NULL;
    if (isDriDriver(handle))
        return 0;
    if (!next)
        *(void **)(&next) = dlsym(RTLD_NEXT, "dlclose");
    return next ? next(handle) : -1;
}
