/* Preloaded by scripts/sanitize under AddressSanitizer: no shared object is
 * ever unloaded. The leak check runs at exit, after Qt and the system have
 * closed their plugins and drivers; what such a module's globals still held
 * then looks unreachable, and its frames have lost their names, so neither
 * a true leak nor a false one could be told or suppressed. Kept loaded, the
 * check sees what they hold as it is at exit. */
int dlclose(void *handle)
{
    (void)handle;
    return 0;
}
