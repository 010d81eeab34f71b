#pragma once

#include "base/async/task.h"
#include "base/json.h"
#include "castora_core/session.h"

// The frame of the programs that let a system test call one session, on a clock that the test drives.
// Each line of standard input is a call, {"id", "op", ...}. Each line of standard output is its outcome,
// {"id", "ok"} or {"id", "error"}, or an event: {"event"}. Whatever else is printed joins the log.
namespace driver {

using Outcome = base::Task<base::Result<base::Json>>;

void print(const base::Json& line);
std::string text(const base::Json& call, const char* key);

/// Serves calls until standard input ends. "advance", "has_timer", "new_session" and "release_session" are
/// built in; each of the others is a task of its own.
void run(Outcome (*perform)(castora_core::Session session, base::Json call));

} // namespace driver
