#pragma once

#include "base/async/task.h"
#include "castora_core/component.h"
#include "castora_core/token.h"

namespace castora_core {

/// Obtains the access token of the web services with the credentials that the access point gave the session.
class Login5Manager : public Component {
public:
    explicit Login5Manager(SessionWeak session);

    /// The cached token while it is valid, otherwise a new one.
    base::Task<base::Result<Token>> auth_token();

private:
    std::optional<Token> token_;
};

} // namespace castora_core
