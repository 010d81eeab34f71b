#pragma once

#include <qcoro/qcorotask.h>

namespace larkmoor {

/// An operation that really waits; everything else is a plain function. Failures are `std::expected` values.
///
/// A task starts when it is called and runs on whether or not anyone keeps or awaits it. Take its parameters by
/// value, and wait only through a `TaskScope`. `co_return` moves from any non-const lvalue, members included:
/// return those as `T(member_)`.
template <typename Result = void>
using Task = QCoro::Task<Result>;

/// Unwinds a task whose wait was called off, and the tasks awaiting it. Not a failure: nothing catches it.
struct Cancelled {};

} // namespace larkmoor
