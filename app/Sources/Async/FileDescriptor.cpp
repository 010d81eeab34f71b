/*
 * Closes the old descriptor before taking over another, and leaves -1 in a moved-from or reset
 * owner so that nothing is closed twice.
 */
#include "Async/FileDescriptor.h"

#include <unistd.h>

namespace larkmoor {

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept {
    if (this != &other) {
        reset();
        descriptor_ = std::exchange(other.descriptor_, -1);
    }
    return *this;
}

void FileDescriptor::reset() {
    if (descriptor_ >= 0) {
        ::close(std::exchange(descriptor_, -1));
    }
}

} // namespace larkmoor
