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
