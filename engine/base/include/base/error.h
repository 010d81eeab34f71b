#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace base {

/// What callers branch on: retry decisions look at the kind.
enum class ErrorKind : std::int8_t {
    Cancelled = 1,
    Unknown = 2,
    InvalidArgument = 3,
    DeadlineExceeded = 4,
    NotFound = 5,
    AlreadyExists = 6,
    PermissionDenied = 7,
    ResourceExhausted = 8,
    FailedPrecondition = 9,
    Aborted = 10,
    OutOfRange = 11,
    Unimplemented = 12,
    Internal = 13,
    Unavailable = 14,
    DataLoss = 15,
    Unauthenticated = 16,
    DoNotUse = -1,
};

/// The kind's sentence, such as "Service unavailable".
std::string_view to_string(ErrorKind kind);

/// A failure: its kind, and the text of whatever caused it.
struct Error {
    ErrorKind kind;
    std::string message;

    /// An operating-system failure, with the kind that its error number stands for.
    static Error from(std::error_code code);
    /// The same for the calling thread's `errno`.
    static Error from_errno();

    /// "Service unavailable { message }".
    std::string to_string() const;

    bool operator==(const Error&) const = default;

    static Error cancelled(std::string text) { return {ErrorKind::Cancelled, std::move(text)}; }
    static Error unknown(std::string text) { return {ErrorKind::Unknown, std::move(text)}; }
    static Error invalid_argument(std::string text) { return {ErrorKind::InvalidArgument, std::move(text)}; }
    static Error deadline_exceeded(std::string text) { return {ErrorKind::DeadlineExceeded, std::move(text)}; }
    static Error not_found(std::string text) { return {ErrorKind::NotFound, std::move(text)}; }
    static Error already_exists(std::string text) { return {ErrorKind::AlreadyExists, std::move(text)}; }
    static Error permission_denied(std::string text) { return {ErrorKind::PermissionDenied, std::move(text)}; }
    static Error resource_exhausted(std::string text) { return {ErrorKind::ResourceExhausted, std::move(text)}; }
    static Error failed_precondition(std::string text) { return {ErrorKind::FailedPrecondition, std::move(text)}; }
    static Error aborted(std::string text) { return {ErrorKind::Aborted, std::move(text)}; }
    static Error out_of_range(std::string text) { return {ErrorKind::OutOfRange, std::move(text)}; }
    static Error unimplemented(std::string text) { return {ErrorKind::Unimplemented, std::move(text)}; }
    static Error internal(std::string text) { return {ErrorKind::Internal, std::move(text)}; }
    static Error unavailable(std::string text) { return {ErrorKind::Unavailable, std::move(text)}; }
    static Error data_loss(std::string text) { return {ErrorKind::DataLoss, std::move(text)}; }
    static Error unauthenticated(std::string text) { return {ErrorKind::Unauthenticated, std::move(text)}; }
};

} // namespace base
