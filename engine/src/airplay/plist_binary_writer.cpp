/*
 * Serializes a value into the binary property list format in one pass. `object` writes a value's
 * children first, collects their numbers as references, then records its own offset and appends
 * its marker and content. `write` finishes with the offset table and the trailer, which tell a
 * reader where each object starts and which one is the root. Equal values are not merged; each is
 * written again.
 */
#include "airplay/plist_formats.h"
#include "base/overloaded.h"

#include <boost/locale/encoding_utf.hpp>

namespace corvane::airplay::plist {
namespace {

using base::append;
using base::be_bytes;
using base::Bytes;

/// Writes each object after those it refers to, so the root comes last.
class Writer {
public:
    // Callable only on a temporary, because it moves the output buffer out and leaves the writer
    // spent.
    Bytes write(const Value& value) && {
        const std::uint64_t root = object(value);
        const std::uint64_t table = out_.size();
        for (const auto offset : offsets_) {
            append(out_, be_bytes(offset));
        }
        // The first eight bytes are six zeros and the widths of an offset and a reference, 4 and
        // 2. Changing either alias changes the table or the references and this trailer together.
        append(out_, base::ByteArray<8>{0, 0, 0, 0, 0, 0, sizeof(Offset), sizeof(Reference)},
               be_bytes<std::uint64_t>(offsets_.size()), be_bytes(root), be_bytes(table));
        return std::move(out_);
    }

private:
    using Offset = std::uint32_t;
    using Reference = std::uint16_t;

    Reference object(const Value& value) {
        // Must run before the offset is taken, as it appends the children to the same buffer. For
        // a list holding "a", the text is object 0 at offset 8, just after the magic, and the list
        // is object 1 at offset 10.
        const auto references = children(value);
        offsets_.push_back(static_cast<Offset>(out_.size()));
        std::visit(base::Overloaded{
                       [&](Opaque) { mark(Marker::Simple, 0); },
                       [&](bool truth) { mark(Marker::Simple, truth ? simple_true : simple_false); },
                       [&](Integer number) { integer(number); },
                       [&](double number) { sized(Marker::Real, be_bytes(std::bit_cast<std::uint64_t>(number))); },
                       [&](const std::string& words) { text(words); },
                       [&](const Bytes& bytes) { counted(Marker::Data, bytes.size(), bytes); },
                       [&](const Array& items) { counted(Marker::List, items.size(), references); },
                       [&](const Dictionary& entries) { counted(Marker::Map, entries.size(), references); },
                   },
                   value.content);
        return static_cast<Reference>(offsets_.size() - 1);
    }

    Bytes children(const Value& value) {
        Bytes references;
        if (const auto* items = value.as<Array>()) {
            for (const auto& item : *items) {
                append(references, be_bytes(object(item)));
            }
        } else if (const auto* entries = value.as<Dictionary>()) {
            // Two loops, because the format wants all keys before all values.
            for (const auto& entry : *entries) {
                append(references, be_bytes(object(entry.key)));
            }
            for (const auto& entry : *entries) {
                append(references, be_bytes(object(entry.value)));
            }
        }
        return references;
    }

    void mark(Marker marker, std::size_t nibble) {
        out_.push_back(static_cast<std::uint8_t>(std::to_underlying(marker) | nibble));
    }

    void sized(Marker marker, base::ByteView content) {
        // The nibble holds the power of two of the size, so eight bytes give 3. The content's size
        // must therefore be a power of two.
        mark(marker, std::countr_zero(content.size()));
        append(out_, content);
    }

    // `count` is in elements, not bytes: a map counts its entries, though its content holds two
    // references for each. From `count_follows` up, the nibble only announces that the count comes
    // next as an integer object.
    void counted(Marker marker, std::size_t count, base::ByteView content) {
        mark(marker, std::min<std::size_t>(count, count_follows));
        if (count >= count_follows) {
            integer(count);
        }
        append(out_, content);
    }

    /// Eight bytes are read as signed, so values from 2^63 up take sixteen.
    void integer(Integer number) {
        const auto bytes = base::concat(be_bytes(static_cast<std::uint64_t>(number >> 64)),
                                        be_bytes(static_cast<std::uint64_t>(number)));
        std::size_t width = 1;
        if (number > std::numeric_limits<std::int64_t>::max()) {
            width = 16;
        }
        // Finds the smallest width that holds the number: 300 >> 8 is 1, so one byte is too few,
        // and 300 >> 16 is 0, so it takes two, 01 2C. A negative number never shifts down to 0 and
        // ends at eight bytes.
        while (width < 8 && number >> 8 * width != 0) {
            width *= 2;
        }
        sized(Marker::Whole, base::ByteView(bytes).last(width));
    }

    void text(const std::string& words) {
        if (std::ranges::all_of(words, [](unsigned char byte) { return byte < 0x80; })) {
            counted(Marker::Ascii, words.size(), base::as_bytes(words));
            return;
        }
        Bytes units;
        for (const char16_t unit : boost::locale::conv::utf_to_utf<char16_t>(words)) {
            append(units, be_bytes(unit));
        }
        // The count is in 16-bit units, hence half the bytes.
        counted(Marker::Utf16, units.size() / 2, units);
    }

    // Starting with the magic makes `out_.size()` the offset from the start of the file, as the
    // table needs.
    Bytes out_ = base::to_bytes(base::as_bytes(binary_magic));
    std::vector<Offset> offsets_;
};

} // namespace

Bytes binary_plist(const Value& value) {
    return Writer().write(value);
}

} // namespace corvane::airplay::plist
