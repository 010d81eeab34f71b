#pragma once

#include "castora_core/session.h"

namespace castora_core {

/// A part of a session, which owns it. For the runtime's thread only. A coroutine of a component
/// keeps `this` alive by holding `session()` in a local.
class Component {
public:
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;

protected:
    /// `name` is a literal, for the log.
    Component(SessionWeak session, std::string_view name);
    ~Component();

    Session session() const { return session_.upgrade(); }

private:
    SessionWeak session_;
    std::string_view name_;
};

} // namespace castora_core
