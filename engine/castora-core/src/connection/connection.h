#pragma once

#include "castora_core/apresolve.h"

namespace castora_core::connection {

/// Why a login did not come about.
struct LoginError {
    enum class Refusal {
        /// No access point gave a verdict.
        None,
        TryAnother,
        /// Every access point would say the same.
        Final,
    };

    Error error;
    Refusal refusal;

    explicit(false) LoginError(Error cause, Refusal verdict = Refusal::None)
        : error(std::move(cause)), refusal(verdict) {}
};

/// Connects and exchanges keys, which may take 5 s. Retries follow without a pause.
base::Task<Result<std::shared_ptr<Transport>>> connect_with_retry(const SocketAddress& address,
                                                                  const SessionConfig& config, int max_retries);

/// The first exchange on a new transport; returns the credentials for the next login. The caller sets the time limit.
base::Task<Result<Credentials, LoginError>> authenticate(Transport& transport, const Credentials& credentials,
                                                         const std::string& device_id);

} // namespace castora_core::connection
