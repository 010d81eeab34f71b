#pragma once

#include <memory>

namespace base {

template <auto Free>
struct FreeWith {
    void operator()(auto* pointer) const { Free(pointer); }
};

/// Owns an object of a C library: `Handle<EVP_PKEY, EVP_PKEY_free>`.
template <class T, auto Free>
using Handle = std::unique_ptr<T, FreeWith<Free>>;

} // namespace base
