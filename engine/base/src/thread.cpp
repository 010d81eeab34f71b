#include "base/thread.h"

#include <pthread.h>

namespace base {

Result<std::jthread> start_thread(std::string name, std::move_only_function<void()> body) {
    constexpr std::size_t longest_name = 15;
    try {
        return std::jthread([name = name.substr(0, longest_name), body = std::move(body)]() mutable {
            pthread_setname_np(pthread_self(), name.c_str());
            body();
        });
    } catch (const std::system_error& error) {
        return fail(Error::from(error.code()));
    }
}

} // namespace base
