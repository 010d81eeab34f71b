/*
 * Parses the binary property list format from outside bytes. `read` takes the layout from the
 * trailer at the end, then `object` starts at the root and follows references: an index leads
 * through the offset table to a position, where a marker byte tells the kind and size. Containers
 * recurse through `children`. Depth and a budget shared by the whole parse bound the work, and the
 * resulting value owns copies of its content.
 */
#include "airplay/plist_formats.h"

#include <boost/locale/encoding_utf.hpp>

namespace corvane::airplay::plist {
namespace {

using base::ByteReader;
using base::ByteView;

auto malformed(std::string reason) {
    return fail(base::Error::failed_precondition(std::move(reason)));
}

// Big-endian, so the bytes 01 02 give 258. Offsets, references, counts and integers up to eight
// bytes come through here, which makes this the check on widths that the input chooses. A width of
// zero would otherwise read nothing and give 0 each time.
Result<std::uint64_t> read_unsigned(ByteReader& reader, std::size_t width) {
    if (width == 0 || width > 8) {
        return malformed("unsupported number width");
    }
    std::uint64_t number = 0;
    for (const auto byte : TRY(reader.take(width))) {
        number = number << 8 | byte;
    }
    return number;
}

/// Up to four bytes are unsigned, eight are signed, and sixteen hold the unsigned values from 2^63 up.
Result<Integer> read_integer(ByteReader& reader, std::size_t width) {
    if (width == 16) {
        // Only the high half is signed. A signed low half would spread its top bit over the high
        // one: high 0 with low 2^63 must stay 2^63.
        const Integer high = TRY(reader.be<std::int64_t>());
        return high << 64 | TRY(reader.be<std::uint64_t>());
    }
    // The cast changes only eight-byte values: eight bytes of FF become -1, while a single FF
    // stays 255.
    return static_cast<std::int64_t>(TRY(read_unsigned(reader, width)));
}

Result<double> read_real(ByteReader& reader, std::size_t width) {
    if (width == 4) {
        return std::bit_cast<float>(TRY(reader.be<std::uint32_t>()));
    }
    if (width == 8) {
        return std::bit_cast<double>(TRY(reader.be<std::uint64_t>()));
    }
    return malformed("unsupported number width");
}

// `count` is in 16-bit units, not bytes or characters. The string grows as units are read, so a
// false count fails at the end of the input without reserving memory for it first.
Result<std::string> read_utf16(ByteReader& reader, std::size_t count) {
    std::u16string units;
    while (units.size() < count) {
        units.push_back(TRY(reader.be<char16_t>()));
    }
    return boost::locale::conv::utf_to_utf<char>(units);
}

class Reader {
public:
    explicit Reader(ByteView bytes) : bytes_(bytes) {}

    Result<Value> read() {
        // The fields read below take 1 + 1 + 8 + 8 + 8 = 26 bytes and end with the input.
        constexpr std::size_t trailer_bytes = 26;
        auto trailer = TRY(at(bytes_.size() - trailer_bytes));
        offset_width_ = TRY(trailer.be<std::uint8_t>());
        reference_width_ = TRY(trailer.be<std::uint8_t>());
        // Capping the count at the input size keeps `index * offset_width_` in `locate` from
        // overflowing, however large the stated count is.
        object_count_ = std::min<std::uint64_t>(TRY(trailer.be<std::uint64_t>()), bytes_.size());
        const auto root = TRY(trailer.be<std::uint64_t>());
        offsets_ = TRY(at(TRY(trailer.be<std::uint64_t>()))).rest();
        return object(root, 0);
    }

private:
    Result<ByteReader> at(std::uint64_t offset) const {
        ByteReader reader(bytes_);
        TRY(reader.take(offset));
        return reader;
    }

    // With two-byte offsets, object 3 has its entry at byte 6 of the table. The offset found there
    // counts from the start of the input.
    Result<ByteReader> locate(std::uint64_t index) const {
        if (index >= object_count_) {
            return malformed("reference to a missing object");
        }
        ByteReader offsets(offsets_);
        TRY(offsets.take(index * offset_width_));
        return at(TRY(read_unsigned(offsets, offset_width_)));
    }

    /// An object may be referred to many times over, so a short input can stand for a huge value.
    Result<> spend(std::uint64_t bytes) {
        // Compared before subtracting, since the unsigned budget would wrap round.
        if (bytes > budget_) {
            return malformed("too large");
        }
        budget_ -= bytes;
        return {};
    }

    Result<std::size_t> read_count(ByteReader& reader, std::uint8_t nibble) {
        std::uint64_t count = nibble;
        if (nibble == count_follows) {
            // The low four bits of the next byte are the power of two of the count's width: 0x11
            // means that the count takes 1 << 1 = 2 bytes.
            count = TRY(read_unsigned(reader, 1U << (TRY(reader.be<std::uint8_t>()) & 0x0f)));
        }
        TRY(spend(count));
        return count;
    }

    // `object` opens a reader of its own, so this one stays on the list of references. The growing
    // depth also ends a container that refers to itself.
    Result<Array> children(ByteReader& reader, std::size_t count, int depth) {
        Array items;
        while (items.size() < count) {
            items.push_back(TRY(object(TRY(read_unsigned(reader, reference_width_)), depth + 1)));
        }
        return items;
    }

    // All key references come before all value references: two entries are stored as k0 k1 v0 v1.
    // Duplicate keys are kept in order.
    Result<Dictionary> dictionary(ByteReader& reader, std::size_t count, int depth) {
        const auto keys = TRY(children(reader, count, depth));
        auto values = TRY(children(reader, count, depth));
        Dictionary entries;
        for (std::size_t i = 0; i < count; ++i) {
            const auto* key = keys[i].as<std::string>();
            if (!key) {
                return malformed("a key is not text");
            }
            entries.push_back({*key, std::move(values[i])});
        }
        return entries;
    }

    Result<Value> object(std::uint64_t index, int depth) {
        if (depth > max_depth) {
            return malformed("nested too deeply");
        }
        // Charged on each visit, so an object referred to a hundred times costs a hundred values.
        TRY(spend(sizeof(Value)));
        auto reader = TRY(locate(index));
        const auto first = TRY(reader.be<std::uint8_t>());
        const std::uint8_t nibble = first & 0x0f;
        switch (static_cast<Marker>(first & 0xf0)) {
        case Marker::Simple:
            return nibble == simple_false || nibble == simple_true ? Value(nibble == simple_true) : Value(Opaque());
        case Marker::Whole: return TRY(read_integer(reader, 1U << nibble));
        case Marker::Real: return TRY(read_real(reader, 1U << nibble));
        case Marker::Date:
        // The content needs no skipping, because every object is found by its offset and not by
        // where the last one ended.
        case Marker::Identifier: return Opaque();
        case Marker::Data: return base::to_bytes(TRY(reader.take(TRY(read_count(reader, nibble)))));
        case Marker::Ascii: return std::string(base::as_text(TRY(reader.take(TRY(read_count(reader, nibble))))));
        case Marker::Utf16: return TRY(read_utf16(reader, TRY(read_count(reader, nibble))));
        case Marker::List: return TRY(children(reader, TRY(read_count(reader, nibble)), depth));
        case Marker::Map: return TRY(dictionary(reader, TRY(read_count(reader, nibble)), depth));
        }
        return malformed("unknown kind of object");
    }

    ByteView bytes_;
    ByteView offsets_;
    std::size_t offset_width_ = 0;
    std::size_t reference_width_ = 0;
    std::uint64_t object_count_ = 0;
    std::uint64_t budget_ = 4 << 20;
};

} // namespace

Result<Value> parse_binary(ByteView bytes) {
    return Reader(bytes).read();
}

} // namespace corvane::airplay::plist
