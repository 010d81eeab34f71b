/*
 * Parses a context from JSON text in one forward pass, straight into the message. `PlainReader`
 * keeps a cursor that all its functions advance; `object` and `array` handle the punctuation and
 * call back for each member or element, and the callbacks pick the field to fill. The first
 * `false` passes up through every level and ends the reading, with no attempt to recover.
 * `context` has to run before `at_end`, which checks that nothing follows.
 */
#include "plain_context_json.h"

#include "base/text.h"
#include "castora_protocol/packages.h"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/message.h>

#include <cstdint>
#include <string>

namespace castora_protocol::detail {
namespace {

namespace pb = google::protobuf;
using StringMap = pb::Map<std::string, std::string>;

/// Marks a member as read, and fails if it was read before: the library may take both, or neither.
bool first_time(std::uint64_t& seen, int number) {
    // `number` must be below 64, or the shift is undefined. With number 3 the bit is 8: `seen`
    // goes from 0 to 8 and the call returns true, and a second call finds the bit and returns
    // false.
    const std::uint64_t bit = std::uint64_t{1} << number;
    const bool first = (seen & bit) == 0;
    seen |= bit;
    return first;
}

/// Each reading function returns false on anything outside the plain form; the text read so far is then of no use.
class PlainReader {
public:
    // The text is not copied, so it must outlive the reader.
    explicit PlainReader(std::string_view text) : at_(text.data()), end_(text.data() + text.size()) {}

    bool context(context::Context& context) {
        // The numbers passed with `seen` need only differ within one object.
        std::uint64_t seen = 0;
        return object([&](std::string_view key) {
            if (key == "uri") {
                // `first_time` comes first, so a repeated member fails before it can overwrite the
                // value already read.
                return first_time(seen, 1) && string(*context.mutable_uri());
            }
            if (key == "url") {
                return first_time(seen, 2) && string(*context.mutable_url());
            }
            if (key == "metadata") {
                return first_time(seen, 3) && string_map(*context.mutable_metadata());
            }
            if (key == "restrictions") {
                return first_time(seen, 4) && restrictions(*context.mutable_restrictions());
            }
            if (key == "pages") {
                // The page is added before its element is read, so `{}` yields an empty page,
                // while a `null` element fails for want of a brace.
                return first_time(seen, 5) && array([&] { return page(*context.add_pages()); });
            }
            if (key == "loading") {
                return first_time(seen, 6) && boolean([&](bool value) { context.set_loading(value); });
            }
            // Whether an unknown member is an error depends on the caller's choice, which is not
            // known here, so the whole text is given up.
            return false;
        });
    }

    bool at_end() {
        skip_space();
        return at_ == end_;
    }

private:
    bool page(context_page::ContextPage& page) {
        // Each page counts its members afresh, so the next page may use the same keys.
        std::uint64_t seen = 0;
        return object([&](std::string_view key) {
            // The library accepts both spellings. They share one number, so a page that gives both
            // is refused like any duplicate.
            if (key == "page_url" || key == "pageUrl") {
                return first_time(seen, 1) && string(*page.mutable_page_url());
            }
            if (key == "next_page_url" || key == "nextPageUrl") {
                return first_time(seen, 2) && string(*page.mutable_next_page_url());
            }
            if (key == "metadata") {
                return first_time(seen, 3) && string_map(*page.mutable_metadata());
            }
            if (key == "tracks") {
                return first_time(seen, 4) && array([&] { return track(*page.add_tracks()); });
            }
            if (key == "loading") {
                return first_time(seen, 5) && boolean([&](bool value) { page.set_loading(value); });
            }
            return false;
        });
    }

    bool track(context_track::ContextTrack& track) {
        std::uint64_t seen = 0;
        return object([&](std::string_view key) {
            if (key == "uri") {
                return first_time(seen, 1) && string(*track.mutable_uri());
            }
            if (key == "uid") {
                return first_time(seen, 2) && string(*track.mutable_uid());
            }
            if (key == "metadata") {
                return first_time(seen, 4) && string_map(*track.mutable_metadata());
            }
            // A `gid` ends up here too, and so leaves the whole context to the library.
            return false;
        });
    }

    /// Only the lists of reasons: the maps of restrictions are rare, and left to the library.
    bool restrictions(restrictions::Restrictions& restrictions) {
        const pb::Descriptor& type = *restrictions.GetDescriptor();
        const pb::Reflection& reflection = *restrictions.GetReflection();
        std::uint64_t seen = 0;
        return object([&](std::string_view key) {
            const pb::FieldDescriptor* field = nullptr;
            // The fields are looked up by reflection under either spelling, and the search stops
            // at the first match.
            for (int i = 0; i < type.field_count() && !field; ++i) {
                if (type.field(i)->name() == key || type.field(i)->json_name() == key) {
                    field = type.field(i);
                }
            }
            // The order matters: the null test guards the rest, and the limit of 64 must hold
            // before `first_time` shifts by the number. A map also counts as repeated, so it is
            // excluded by name. What remains is a list of strings, as `AddString` requires.
            if (!field || field->is_map() || !field->is_repeated() ||
                field->type() != pb::FieldDescriptor::TYPE_STRING || field->number() >= 64 ||
                !first_time(seen, field->number())) {
                return false;
            }
            return array([&] {
                std::string reason;
                if (!string(reason)) {
                    return false;
                }
                reflection.AddString(&restrictions, field, std::move(reason));
                return true;
            });
        });
    }

    bool string_map(StringMap& map) {
        return object([&](std::string_view key) {
            std::string value;
            // `try_emplace` inserts nothing when the key is there, and `second` is then false, so
            // a duplicate key fails the reading.
            return string(value) && map.try_emplace(std::string(key), std::move(value)).second;
        });
    }

    /// `{}`, or `{"key": value, ...}` with `member(key)` reading each value.
    bool object(const auto& member) {
        if (!take('{')) {
            return false;
        }
        // The empty object is settled here, because the loop demands a key each time round. That
        // is also why a trailing comma, as in `{"uri": "a",}`, is refused.
        if (take('}')) {
            return true;
        }
        do {
            std::string_view key;
            // `key` points into the text and not into a buffer, so it stays valid while `member`
            // moves the cursor on.
            if (!plain_key(key) || !take(':') || !member(key)) {
                return false;
            }
        } while (take(','));
        return take('}');
    }

    /// `[]`, or `[element, ...]` with `element()` reading each.
    bool array(const auto& element) {
        if (!take('[')) {
            return false;
        }
        if (take(']')) {
            return true;
        }
        do {
            if (!element()) {
                return false;
            }
        } while (take(','));
        return take(']');
    }

    bool boolean(const auto& set) {
        skip_space();
        for (const bool value : {true, false}) {
            const std::string_view word = value ? "true" : "false";
            // What follows the word is not looked at here: in `truex` the caller then finds
            // neither a comma nor a closing brace and fails.
            if (std::string_view(at_, end_).starts_with(word)) {
                at_ += word.size();
                set(value);
                return true;
            }
        }
        return false;
    }

    /// A key with no escape in it, as a view of the text.
    bool plain_key(std::string_view& key) {
        if (!take('"')) {
            return false;
        }
        const char* const start = at_;
        bool ascii = true;
        for (; at_ != end_; ++at_) {
            const auto byte = static_cast<unsigned char>(*at_);
            if (byte == '"') {
                // The view ends before the quote, and the cursor steps past it.
                key = {start, at_++};
                // Pure ASCII is valid UTF-8 already, so the full check is spent only on text with
                // a byte of 0x80 or above.
                return ascii || base::is_utf8(key);
            }
            if (byte == '\\' || byte < 0x20) {
                return false;
            }
            ascii = ascii && byte < 0x80;
        }
        return false;
    }

    /// Valid UTF-8 with no raw control character, and of the escapes only those of single characters, not `\u`.
    bool string(std::string& text) {
        if (!take('"')) {
            return false;
        }
        text.clear();
        bool ascii = true;
        // Characters between escapes are appended as one run. For `a\nb"`, the run `a` is
        // appended, then a line feed for the escape, then the run `b`, and the quote ends the
        // string.
        for (const char* run = at_;; run = at_) {
            for (; at_ != end_ && *at_ != '"' && *at_ != '\\'; ++at_) {
                const auto byte = static_cast<unsigned char>(*at_);
                if (byte < 0x20) {
                    return false;
                }
                ascii = ascii && byte < 0x80;
            }
            text.append(run, at_);
            if (at_ == end_) {
                return false;
            }
            // The byte here is a quote or a backslash, and the cursor passes it in either case.
            if (*at_++ == '"') {
                // The check covers the decoded text. The escapes add ASCII characters alone, so
                // they cannot complete a broken sequence.
                return ascii || base::is_utf8(text);
            }
            if (at_ == end_) {
                return false;
            }
            switch (*at_++) {
            case '"': text += '"'; break;
            case '\\': text += '\\'; break;
            case '/': text += '/'; break;
            case 'b': text += '\b'; break;
            case 'f': text += '\f'; break;
            case 'n': text += '\n'; break;
            case 'r': text += '\r'; break;
            case 't': text += '\t'; break;
            default: return false;
            }
        }
    }

    // On failure the cursor has moved over white space at most, so callers may go on to try
    // another character.
    bool take(char wanted) {
        skip_space();
        if (at_ != end_ && *at_ == wanted) {
            ++at_;
            return true;
        }
        return false;
    }

    void skip_space() {
        // These four are the white space of JSON; a form feed, for one, is refused.
        while (at_ != end_ && (*at_ == ' ' || *at_ == '\n' || *at_ == '\r' || *at_ == '\t')) {
            ++at_;
        }
    }

    const char* at_;
    const char* end_;
};

} // namespace

// `context` is left as it stands on failure, and the caller must clear it before using it again.
bool read_plain_context_json(context::Context& context, std::string_view json) {
    PlainReader reader(json);
    return reader.context(context) && reader.at_end();
}

} // namespace castora_protocol::detail
