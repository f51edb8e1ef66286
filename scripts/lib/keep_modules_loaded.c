/* Preloaded into the sanitized test programs: a library is never unloaded. The leak check runs at
 * exit, after Qt has unloaded its plugins; frames of code that is gone print as "<unknown module>"
 * and match no suppression. Keeping every library mapped until the end lets the report name them. */
int dlclose(void *handle) {
    (void)handle;
    return 0;
}
