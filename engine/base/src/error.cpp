/*
 * Turns system error codes into the program's own error kinds and renders errors as text.
 * `from_errno` wraps the calling thread's `errno` and hands it to `from`, which picks the kind
 * with `kind_of` but keeps the code's own message. `Error::to_string` puts the fixed sentence for
 * the kind before that message.
 */
#include "base/error.h"

#include <cerrno>
#include <fmt/core.h>

namespace base {
namespace {

ErrorKind kind_of(std::error_code code) {
    // Maps platform codes to the portable `errno` values, so that one switch serves several
    // categories. A code without such an equivalent keeps its own category and becomes `Unknown`.
    const auto condition = code.default_error_condition();
    if (condition.category() != std::generic_category()) {
        return ErrorKind::Unknown;
    }
    switch (condition.value()) {
    case ENOENT: return ErrorKind::NotFound;
    case EACCES:
    case EPERM: return ErrorKind::PermissionDenied;
    case ECONNREFUSED:
    case ENOTCONN:
    case EADDRNOTAVAIL: return ErrorKind::Unavailable;
    case ECONNRESET:
    case ECONNABORTED:
    case EPIPE: return ErrorKind::Aborted;
    case EADDRINUSE:
    case EEXIST: return ErrorKind::AlreadyExists;
    case EAGAIN:
    case EINTR: return ErrorKind::Cancelled;
    case EINVAL: return ErrorKind::InvalidArgument;
    case ETIMEDOUT: return ErrorKind::DeadlineExceeded;
    default: return ErrorKind::Unknown;
    }
}

} // namespace

std::string_view to_string(ErrorKind kind) {
    // There is no default case, so each new kind needs a line here: a value without one reaches
    // `std::unreachable`, which is undefined behaviour.
    switch (kind) {
    case ErrorKind::Cancelled: return "The operation was cancelled by the caller";
    case ErrorKind::Unknown: return "Unknown error";
    case ErrorKind::InvalidArgument: return "Client specified an invalid argument";
    case ErrorKind::DeadlineExceeded: return "Deadline expired before operation could complete";
    case ErrorKind::NotFound: return "Requested entity was not found";
    case ErrorKind::AlreadyExists: return "Attempt to create entity that already exists";
    case ErrorKind::PermissionDenied: return "Permission denied";
    case ErrorKind::ResourceExhausted: return "Resource has been exhausted";
    case ErrorKind::FailedPrecondition: return "Invalid state";
    case ErrorKind::Aborted: return "Operation aborted";
    case ErrorKind::OutOfRange: return "Operation attempted past the valid range";
    case ErrorKind::Unimplemented: return "Not implemented";
    case ErrorKind::Internal: return "Internal error";
    case ErrorKind::Unavailable: return "Service unavailable";
    case ErrorKind::DataLoss: return "Unrecoverable data loss or corruption";
    case ErrorKind::Unauthenticated: return "No valid authentication credentials";
    case ErrorKind::DoNotUse: return "Operation must not be used";
    }
    std::unreachable();
}

Error Error::from(std::error_code code) {
    return {kind_of(code), code.message()};
}

// Call it right after the failure, because a later library call may overwrite `errno`.
Error Error::from_errno() {
    return from({errno, std::generic_category()});
}

std::string Error::to_string() const {
    // Gives, for example, "Requested entity was not found { no such track }".
    return fmt::format("{} {{ {} }}", base::to_string(kind), message);
}

} // namespace base
