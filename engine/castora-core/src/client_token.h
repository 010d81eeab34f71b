#pragma once

#include "base/async/task.h"
#include "castora_core/session.h"
#include "castora_core/token.h"

namespace castora_core {

/// Describes this client to the client-token service and answers its hash-cash challenges, three at most.
base::Task<base::Result<Token>> request_client_token(Session session);

} // namespace castora_core
