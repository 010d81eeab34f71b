#include "product_info.h"

#include "base/handle.h"

#include <expat.h>

namespace castora_core {
namespace {

/// Text counts only once the next tag has come, so that a cut-off "premium" is not taken for another type.
struct Collector {
    UserAttributes attributes;
    std::string element;
    std::string text;

    void begin(std::string_view next_element) {
        if (!element.empty() && !text.empty()) {
            attributes.insert_or_assign(element, text);
        }
        element = next_element;
        text.clear();
    }

    static void on_start(void* self, const char* name, const char**) { static_cast<Collector*>(self)->begin(name); }
    static void on_end(void* self, const char*) { static_cast<Collector*>(self)->begin(""); }
    static void on_text(void* self, const char* piece, int size) {
        static_cast<Collector*>(self)->text.append(piece, size);
    }
};

} // namespace

ProductInfo parse_product_info(std::string_view xml) {
    Collector collector;
    // The elements need not share a root: what follows one document is read as the next.
    for (std::size_t position = 0;;) {
        const base::Handle<XML_ParserStruct, XML_ParserFree> parser(XML_ParserCreate("UTF-8"));
        XML_SetUserData(parser.get(), &collector);
        XML_SetElementHandler(parser.get(), Collector::on_start, Collector::on_end);
        XML_SetCharacterDataHandler(parser.get(), Collector::on_text);
        const auto rest = xml.substr(position);
        if (XML_Parse(parser.get(), rest.data(), static_cast<int>(rest.size()), XML_TRUE) == XML_STATUS_OK) {
            return {std::move(collector.attributes), std::nullopt};
        }
        const auto error = XML_GetErrorCode(parser.get());
        position += std::max<XML_Index>(XML_GetCurrentByteIndex(parser.get()), 0);
        if (error != XML_ERROR_JUNK_AFTER_DOC_ELEMENT) {
            return {std::move(collector.attributes), {{position, XML_ErrorString(error)}}};
        }
    }
}

} // namespace castora_core
