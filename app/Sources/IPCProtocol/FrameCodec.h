#pragma once

#include "IPCProtocol/ControlProtocol.h"

#include <QByteArray>

#include <expected>
#include <optional>

namespace larkmoor {

/// A control message travels as its length, four bytes big-endian, and then itself.
namespace FrameCodec {

inline constexpr qsizetype headerBytes = 4;

struct CodecErrorCases {
    struct EmptyFrame {};
    struct FrameTooLarge {
        qsizetype declared;
        qsizetype limit;
        bool operator==(const FrameTooLarge&) const = default;
    };

    template <typename Self>
    using Base = OneOf<Self, EmptyFrame, FrameTooLarge>;
};

struct CodecError : CodecErrorCases, CodecErrorCases::Base<CodecError> {
    using OneOf::OneOf;
    QString description() const;
};

std::expected<QByteArray, CodecError> encode(QByteArrayView payload);

} // namespace FrameCodec

/// Reassembles the frames of one connection.
class FrameDecoder {
public:
    void append(QByteArrayView bytes) { buffer_.append(bytes); }
    /// None until a whole frame has arrived. A bad length fails at once, and again on every call until `reset`.
    std::expected<std::optional<QByteArray>, FrameCodec::CodecError> nextFrame();

    qsizetype bufferedByteCount() const { return buffer_.size(); }
    void reset() { buffer_.clear(); }

private:
    QByteArray buffer_;
};

} // namespace larkmoor
