// ThreadSanitizer takes every clone() for a fork(), and crashes on QProcess's, whose child shares our memory until
// exec(). This goes past its interceptor to the C library.
extern "C" int libraryClone(int (*)(void*), void*, int, void*, ...) __asm__("__clone");
extern "C" int bypassingClone(int (*run)(void*), void* stack, int flags, void* argument, void* parentID, void* storage,
                              void* childID) __asm__("clone");

int bypassingClone(int (*run)(void*), void* stack, int flags, void* argument, void* parentID, void* storage,
                   void* childID) {
    return libraryClone(run, stack, flags, argument, parentID, storage, childID);
}
