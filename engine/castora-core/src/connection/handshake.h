#pragma once

#include "connection/transport.h"

namespace castora_core::connection {

/// Agrees on a key for each direction with an access point, which must sign its half with the RSA key
/// of that modulus. The caller sets the time limit.
base::Task<Result<std::shared_ptr<Transport>>> handshake(socket::Stream stream, base::Bytes server_key_modulus);

} // namespace castora_core::connection
