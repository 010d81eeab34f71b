#pragma once

#include "base/encoding.h"

namespace castora_core {

/// Names one stored audio, image or video file.
struct FileId {
    base::ByteArray<20> raw{};

    /// A shorter input is padded with zeros; a longer one gives nothing but zeros.
    static FileId from_raw(base::ByteView bytes) {
        FileId id;
        if (bytes.size() <= id.raw.size()) {
            std::ranges::copy(bytes, id.raw.begin());
        }
        return id;
    }

    /// From a metadata message that has a `file_id`.
    static FileId from_message(const auto& message) { return from_raw(base::as_bytes(message.file_id())); }

    std::string to_base16() const { return base::to_hex(raw); }
    std::string to_string() const { return to_base16(); }

    auto operator<=>(const FileId&) const = default;
};

} // namespace castora_core
