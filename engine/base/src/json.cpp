/*
 * Parses JSON under stricter rules than the library's own, and looks up and prints values. The
 * library's parser reports events to `StrictBuilder`, which writes each value where `slot_`
 * points; the first event that returns false ends the parse, and `problem()` then tells why.
 * `open_` holds the containers around the current position, innermost last.
 */
#include "base/json.h"

#include <fmt/core.h>
#include <forward_list>

namespace base {
namespace {

/// Builds the value from the parser's events, stopping at the first thing that is not allowed.
class StrictBuilder {
public:
    StrictBuilder(Json& root, std::size_t max_depth, RepeatedKeys repeated)
        : slot_(&root), max_depth_(max_depth), repeated_(repeated) {}

    const std::string& problem() const { return problem_; }

    bool null() { return add(nullptr); }
    bool boolean(bool value) { return add(value); }
    bool number_integer(std::int64_t value) { return add(value); }
    bool number_unsigned(std::uint64_t value) { return add(value); }
    bool number_float(double value, const std::string&) { return add(value); }
    bool string(std::string& value) { return add(std::move(value)); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(std::string& name) {
        const auto [member, added] = open_.back()->emplace(std::move(name), nullptr);
        slot_ = &*member;
        // `{"a":1,"a":2}` leaves `a` marked as discarded. The 2 still needs a place to be written
        // to, so it goes into a list, whose elements never move.
        if (!added && repeated_ == RepeatedKeys::Spoil) {
            *member = Json(Json::value_t::discarded);
            slot_ = &spoiled_.emplace_front();
            return true;
        }
        // `name` may have been moved from, so the key is read from the member.
        return added || refuse(fmt::format("duplicate field `{}`", member.key()));
    }

    bool parse_error(std::size_t position, const std::string&, const Json::exception&) {
        // A value has begun and no container is open, so the root is complete: `{} x` has trailing
        // characters, while `[1` is invalid.
        const bool whole = started_ && open_.empty();
        return refuse(fmt::format("{} at byte {}", whole ? "trailing characters" : "invalid JSON", position));
    }

private:
    bool add(Json value) {
        if (!open_.empty() && open_.back()->is_array()) {
            // Growing may move the array's elements, but `open_` points to none of them, since
            // earlier ones are closed by now.
            slot_ = &open_.back()->emplace_back();
        }
        *slot_ = std::move(value);
        started_ = true;
        return true;
    }

    bool open(Json container) {
        add(std::move(container));
        open_.push_back(slot_);
        // With a limit of 2, `[[1]]` passes and `[[[` is refused; plain values do not count.
        return open_.size() <= max_depth_ || refuse("recursion limit exceeded");
    }

    bool close() {
        open_.pop_back();
        return true;
    }

    bool refuse(std::string problem) {
        problem_ = std::move(problem);
        return false;
    }

    Json* slot_;
    std::size_t max_depth_;
    RepeatedKeys repeated_;
    bool started_ = false;
    std::vector<Json*> open_;
    std::forward_list<Json> spoiled_;
    std::string problem_;
};

} // namespace

Result<Json> parse_json(std::string_view text, std::size_t max_depth, RepeatedKeys repeated) {
    // The parser would take a NUL for the end of the input, and skip a byte-order mark.
    if (text.contains('\0') || text.starts_with('\xef')) {
        return fail(Error::failed_precondition("invalid character in JSON"));
    }
    Json root;
    StrictBuilder builder(root, max_depth, repeated);
    if (!Json::sax_parse(text, &builder)) {
        return fail(Error::failed_precondition(builder.problem()));
    }
    return Result<Json>(std::in_place, std::move(root));
}

std::string to_text(const Json& value) {
    // Invalid UTF-8 is replaced, where the library's default would throw.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Gives null also when `object` is not an object. A member that holds JSON null or was discarded
// is still found.
const Json* find_member(const Json& object, std::string_view key) {
    const auto member = object.find(key);
    return member == object.end() ? nullptr : &*member;
}

} // namespace base
