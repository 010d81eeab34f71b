#pragma once

#include <QString>

#include <algorithm>
#include <vector>

/// How lists of outputs are sorted: in the user's language, whatever the case of the letters.
namespace larkmoor::NameOrder {

bool alphabetical(const QString& left, const QString& right);
/// Runs of digits also count by their value: "Room 9" comes before "Room 10".
bool natural(const QString& left, const QString& right);

/// Outputs whose names count as equal keep their order.
template <typename Output>
std::vector<Output> sorted(const std::vector<Output>& outputs, bool (*order)(const QString&, const QString&)) {
    std::vector<Output> result;
    result.reserve(outputs.size());
    for (const Output& output : outputs) {
        result.insert(std::ranges::upper_bound(result, output.name, order, &Output::name), output);
    }
    return result;
}

} // namespace larkmoor::NameOrder
