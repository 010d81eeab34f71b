#include "platform/url_opener.h"

#include "base/descriptor.h"
#include "base/text.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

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

/// Private to the user, and emptied when they log out, on a desktop that provides one.
fs::path private_base() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && fs::path(runtime).is_absolute()) {
        return runtime;
    }
    std::error_code error;
    auto temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

std::string html_escaped(std::string_view text) {
    std::string escaped;
    for (const char each : text) {
        switch (each) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&#39;"; break;
        default: escaped += each;
        }
    }
    return escaped;
}

base::Result<> write_all(const fs::path& path, std::string_view text) {
    const base::Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file) {
        return base::fail(base::Error::from_errno());
    }
    while (!text.empty()) {
        const ssize_t written = ::write(file.get(), text.data(), text.size());
        if (written < 0 && errno != EINTR) {
            return base::fail(base::Error::from_errno());
        }
        text.remove_prefix(written < 0 ? 0 : static_cast<std::size_t>(written));
    }
    return {};
}

/// A browser that does not refresh still shows the link.
base::Result<> write_forwarding_page(const fs::path& path, const std::string& url) {
    const auto address = html_escaped(url);
    return write_all(path, fmt::format("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\">"
                                       "<meta http-equiv=\"refresh\" content=\"0; url={0}\"></head>\n"
                                       "<body><a href=\"{0}\">Continue</a></body></html>\n",
                                       address));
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

ForwardingPage::~ForwardingPage() {
    if (!folder_.empty()) {
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
}

base::Result<ForwardingPage> open_url(const std::string& url) {
    // Only we may enter it: mkdtemp makes it with mode 0700.
    std::string folder = (private_base() / "corvane-XXXXXX").native();
    if (::mkdtemp(folder.data()) == nullptr) {
        return base::fail(base::Error::from_errno());
    }
    ForwardingPage page{fs::path(folder)};
    const auto path = fs::path(folder) / "open.html";
    TRY(write_forwarding_page(path, url));
    TRY(start_opener("file://" + base::percent_encoded(path.native(), "/")));
    return page;
}

} // namespace platform
