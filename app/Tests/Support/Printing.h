/*
 * Gives GoogleTest readable output for strings and OneOf values in failed expectations.
 */
#pragma once

#include "Domain/OneOf.h"

#include <QString>

#include <gmock/gmock.h>
#include <ostream>

// Global like QString itself, because GoogleTest finds PrintTo by argument-dependent lookup.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace larkmoor {

/// Names the case in a failed expectation.
template <typename Value>
    requires requires(const Value& value) { []<typename... Cases>(const OneOf<Cases...>&) {}(value); }
// Types derived from a OneOf match too, as the lambda deduces its base.
void PrintTo(const Value& value, std::ostream* out) {
    value.match([out]<typename Case>(const Case& payload) {
        *out << testing::internal::GetTypeName<Case>() << ' ' << testing::PrintToString(payload);
    });
}

} // namespace larkmoor
