/* A module with a small thread-local slot, opened with dlopen by the probe. */
__thread void *slot;
void **slotAddress(void);
void **slotAddress(void)
{
    return &slot;
}
