#pragma once

namespace base {

/// Builds a visitor for `std::visit` from lambdas.
template <class... Cases>
struct Overloaded : Cases... {
    using Cases::operator()...;
};

} // namespace base
