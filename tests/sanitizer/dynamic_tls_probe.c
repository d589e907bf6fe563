/* Places a module's dynamic TLS block where the leak checker misreads it.
     dynamic_tls_probe MODULE SKIP [leak]
   makes SKIP small allocations, opens MODULE, keeps a heap block only in the
   module's thread-local slot (reachable: no leak) and, with "leak", loses one
   more (a leak the checker must report). It prints where the TLS block lies
   within its page; run with GLIBC_TUNABLES=glibc.rtld.optional_static_tls=0 so
   that the block is allocated, not taken from the static TLS area. */
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static void *kept[1024];

int main(int argc, char **argv)
{
    if (argc < 3)
        return 2;
    const int skip = atoi(argv[2]);
    for (int i = 0; i < skip && i < 1024; ++i)
        kept[i] = malloc(8);
    void *module = dlopen(argv[1], RTLD_NOW);
    if (!module) {
        fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    void **(*slotAddress)(void) = (void **(*)(void))dlsym(module, "slotAddress");
    if (!slotAddress)
        return 2;
    void **slot = slotAddress();
    *slot = malloc(100);
    if (argc > 3 && strcmp(argv[3], "leak") == 0) {
        void *volatile lost = malloc(200);
        lost = NULL;
        (void)lost;
    }
    printf("tls block at page offset %lu\n", (unsigned long)((uintptr_t)slot % 4096));
    return 0;
}
