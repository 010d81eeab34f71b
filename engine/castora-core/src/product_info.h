#pragma once

#include "castora_core/session.h"

namespace castora_core {

struct ProductInfo {
    struct SyntaxError {
        std::size_t position;
        std::string reason;
    };

    /// After an error, those that were complete before it.
    UserAttributes attributes;
    std::optional<SyntaxError> error;
};

/// Reads the account's attributes from UTF-8 XML: the text that follows each start tag, by element name.
ProductInfo parse_product_info(std::string_view xml);

} // namespace castora_core
