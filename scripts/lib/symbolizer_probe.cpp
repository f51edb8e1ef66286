// Built twice by scripts/lib/sanitizers.sh: as a library that leaks a block from a function of its
// own, and as a program that loads it, calls it and unloads it. The program's leak report must name
// that function with its file and line, as every report of the sanitized run must name its frames.
#ifdef ORVIA_PROBE_LIBRARY
#include <cstdlib>
extern "C" void* orvia_probe_leak() {
    return std::malloc(64);
}
#else
#include <cstdio>
#include <dlfcn.h>
int main(int argc, char** argv) {
    if (argc < 2)
        return 2;
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return 2;
    }
    auto leak = reinterpret_cast<void* (*)()>(dlsym(library, "orvia_probe_leak"));
    if (!leak)
        return 2;
    leak();
    dlclose(library);
    return 0;
}
#endif
