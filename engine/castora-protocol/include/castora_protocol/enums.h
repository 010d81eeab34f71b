#pragma once

#include <google/protobuf/descriptor.h>
#include <google/protobuf/generated_enum_reflection.h>

#include <string>

// An enum field keeps whatever number arrived, declared or not.
namespace castora_protocol {

/// The name of the value, or the number itself when the enum does not declare it.
template <class Enum>
std::string enum_name(int number) {
    const auto* value = google::protobuf::GetEnumDescriptor<Enum>()->FindValueByNumber(number);
    return value ? value->name() : std::to_string(number);
}

/// The value, or the enum's first when it does not declare the number.
template <class Enum>
Enum enum_or_default(int number) {
    const auto* descriptor = google::protobuf::GetEnumDescriptor<Enum>();
    return static_cast<Enum>(descriptor->FindValueByNumber(number) ? number : descriptor->value(0)->number());
}

} // namespace castora_protocol
