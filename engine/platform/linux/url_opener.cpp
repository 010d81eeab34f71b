#include "platform/url_opener.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace platform {
namespace {

/// Read before main, which tightens the mask for our own files.
const mode_t inherited_umask = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}();

/// Runs after a fork in a program with threads, where only system calls are safe.
[[noreturn]] void become_opener(const char* url) {
    ::setsid();
    ::umask(inherited_umask);
    std::ignore = ::signal(SIGPIPE, SIG_DFL);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    const int null = ::open("/dev/null", O_RDWR);
    for (const int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        ::dup2(null, stream);
    }
    ::closefrom(STDERR_FILENO + 1);
    ::execlp("xdg-open", "xdg-open", url, nullptr);
    ::_exit(127);
}

base::Result<> start_opener(const std::string& target) {
    const pid_t child = ::fork();
    if (child < 0) {
        return base::fail(base::Error::from_errno());
    }
    if (child == 0) {
        // The opener may run as long as the browser does. As an orphan, it is the system's to reap.
        const pid_t opener = ::fork();
        if (opener == 0) {
            become_opener(target.c_str());
        }
        ::_exit(opener < 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status == 0 ? base::Result<>() : base::fail(base::Error::resource_exhausted("could not start a process"));
}

} // namespace

base::Result<> open_url(const std::string& url) {
    return start_opener(url);
}

} // namespace platform
