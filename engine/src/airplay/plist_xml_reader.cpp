/*
 * Turns the text of an XML property list into a Value in two passes. Expat first drives the
 * callbacks of Document, which build a tree of Element nodes; read_value then walks that tree by
 * element name and recurses through arrays and dictionaries. The first pass limits the nesting,
 * and thereby the recursion of the second. An error in either pass is returned in place of a
 * value.
 */
#include "airplay/plist_formats.h"
#include "base/encoding.h"
#include "base/handle.h"

#include <expat.h>

namespace corvane::airplay::plist {
namespace {

auto malformed(std::string reason) {
    return fail(base::Error::failed_precondition(std::move(reason)));
}

struct Element {
    std::string name;
    std::string text;
    std::vector<Element> children;
};

/// Collects the elements of a document. Expat bounds the expansion of entities by itself.
class Document {
public:
    static Result<Element> read(std::string_view text) {
        Document document;
        auto* const parser = document.parser_.get();
        XML_SetUserData(parser, &document);
        XML_SetElementHandler(
            parser, [](void* self, const char* name, const char**) { static_cast<Document*>(self)->open(name); },
            [](void* self, const char*) { static_cast<Document*>(self)->close(); });
        // Expat may deliver the text of one element in several pieces, so they are appended.
        XML_SetCharacterDataHandler(parser, [](void* self, const char* characters, int count) {
            static_cast<Document*>(self)->open_.back().text.append(characters, count);
        });
        if (XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE) != XML_STATUS_OK) {
            const auto error = XML_GetErrorCode(parser);
            return malformed(error == XML_ERROR_ABORTED ? "nested too deeply" : XML_ErrorString(error));
        }
        // A successful parse means exactly one root element, which close() left as the
        // placeholder's only child, so front() exists on both levels.
        return std::move(document.open_.front().children.front());
    }

private:
    void open(const char* name) {
        open_.push_back({.name = name});
        // The placeholder in open_ counts too: a 31st nested element brings the size to 32 and
        // passes, a 32nd stops the parser, and read() then sees XML_ERROR_ABORTED.
        if (open_.size() > max_depth) {
            XML_StopParser(parser_.get(), XML_FALSE);
        }
    }

    void close() {
        auto element = std::move(open_.back());
        open_.pop_back();
        open_.back().children.push_back(std::move(element));
    }

    base::Handle<XML_ParserStruct, XML_ParserFree> parser_{XML_ParserCreate(nullptr)};
    // Starts with a nameless placeholder, so that close() finds a parent even for the root
    // element.
    std::vector<Element> open_{1};
};

// Unsigned is tried only for what the signed parse refuses, such as 9223372036854775808, one past
// the signed maximum.
Result<Value> read_integer(std::string_view text) {
    if (const auto number = base::parse_integer<std::int64_t>(text)) {
        return *number;
    }
    if (const auto number = text.starts_with("0x") ? base::parse_integer<std::uint64_t>(text.substr(2), 16)
                                                   : base::parse_integer<std::uint64_t>(text)) {
        return *number;
    }
    return malformed("malformed integer");
}

Result<Value> read_real(std::string_view text) {
    double number = 0;
    // Skips no leading space, hence the trim in read_value; the check of `end` refuses trailing
    // characters, as in "1.5x".
    const auto [end, error] = std::from_chars(text.begin(), text.end(), number);
    if (error != std::errc() || end != text.end()) {
        return malformed("malformed real");
    }
    return number;
}

Result<Value> read_data(std::string text) {
    std::erase_if(text, [](char character) { return std::string_view(" \t\r\n").contains(character); });
    return TRY(base::from_base64(text));
}

Result<Value> read_value(const Element& element);

Result<Value> read_array(const std::vector<Element>& elements) {
    Array items;
    for (const auto& element : elements) {
        items.push_back(TRY(read_value(element)));
    }
    return items;
}

Result<Value> read_dictionary(const std::vector<Element>& elements) {
    Dictionary entries;
    // With three elements, i reaches 2, the last index, and the key without a value is refused
    // before i + 1 is read.
    for (std::size_t i = 0; i < elements.size(); i += 2) {
        if (elements[i].name != "key" || i + 1 == elements.size()) {
            return malformed("keys and values do not alternate");
        }
        auto value = TRY(read_value(elements[i + 1]));
        entries.push_back({elements[i].text, std::move(value)});
    }
    return entries;
}

Result<Value> read_value(const Element& element) {
    const auto& [name, text, children] = element;
    // A plist element with no child or with several falls through to the error at the end.
    if (name == "plist" && children.size() == 1) {
        return read_value(children.front());
    }
    if (name == "dict") {
        return read_dictionary(children);
    }
    if (name == "array") {
        return read_array(children);
    }
    if (name == "string") {
        return text;
    }
    if (name == "integer") {
        return read_integer(base::trim(text));
    }
    if (name == "real") {
        return read_real(base::trim(text));
    }
    if (name == "data") {
        return read_data(text);
    }
    if (name == "true" || name == "false") {
        return name == "true";
    }
    // The text of a date is neither parsed nor checked.
    if (name == "date") {
        return Opaque();
    }
    return malformed("unknown kind of object");
}

} // namespace

Result<Value> parse_xml(std::string_view text) {
    return read_value(TRY(Document::read(text)));
}

} // namespace corvane::airplay::plist
