/*
 * Writes and reads items made of a type byte, a length byte and up to 255 bytes of value.
 */
#include "airplay/tlv8.h"

namespace corvane::airplay::tlv8 {

base::Bytes encode(const Items& items) {
    base::Bytes message;
    for (const auto& item : items) {
        base::ByteView rest = item.value;
        // Runs at least once, so an empty value still sends its type with length 0. 300 bytes
        // become pieces of 255 and 45.
        do {
            const auto piece = rest.first(std::min<std::size_t>(rest.size(), 255));
            message.push_back(std::to_underlying(item.type));
            message.push_back(static_cast<std::uint8_t>(piece.size()));
            base::append(message, piece);
            rest = rest.subspan(piece.size());
        } while (!rest.empty());
    }
    return message;
}

Items decode(base::ByteView message) {
    Items items;
    base::ByteReader reader(message);
    while (const auto head = reader.array<2>()) {
        const auto [number, length] = *head;
        const auto piece = reader.take(length);
        if (!piece) {
            // Items read before the cut are kept and returned.
            break;
        }
        const Type type{number};
        // Pieces are joined by type alone, even with other types between them.
        if (const auto earlier = std::ranges::find(items, type, &Item::type); earlier != items.end()) {
            base::append(earlier->value, *piece);
        } else {
            items.emplace_back(type, *piece);
        }
    }
    return items;
}

const base::Bytes* find(const Items& items, Type type) {
    // The pointer leads into `items` and holds only while they are unchanged.
    const auto item = std::ranges::find(items, type, &Item::type);
    return item == items.end() ? nullptr : &item->value;
}

std::optional<std::uint8_t> error_code(const Items& items) {
    const auto* error = find(items, Type::Error);
    if (!error) {
        return std::nullopt;
    }
    return error->empty() ? 0 : error->front();
}

} // namespace corvane::airplay::tlv8
