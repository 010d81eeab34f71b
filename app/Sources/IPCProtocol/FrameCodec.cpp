/*
 * Puts a length header before each outgoing payload and cuts incoming bytes back into payloads.
 * Both directions share one length check, so `encode` cannot produce a frame that `nextFrame`
 * would refuse.
 */
#include "IPCProtocol/FrameCodec.h"

#include <QtEndian>

namespace larkmoor {

using FrameCodec::CodecError;
using FrameCodec::headerBytes;

namespace {

std::optional<CodecError> lengthError(qsizetype length) {
    if (length == 0) {
        return CodecError::EmptyFrame{};
    }
    if (length > ControlProtocol::maxFrameBytes) {
        return CodecError::FrameTooLarge{length, ControlProtocol::maxFrameBytes};
    }
    return std::nullopt;
}

} // namespace

QString CodecError::description() const {
    return match(
        [](EmptyFrame) { return QString("Received an empty message from the playback engine."); },
        [](FrameTooLarge error) {
            return QString("Received an oversized message (%1 bytes, limit %2).").arg(error.declared).arg(error.limit);
        });
}

std::expected<QByteArray, CodecError> FrameCodec::encode(QByteArrayView payload) {
    if (const auto error = lengthError(payload.size())) {
        return std::unexpected(*error);
    }
    QByteArray frame(headerBytes + payload.size(), Qt::Uninitialized);
    // The length check above keeps the size within 32 bits, so the cast loses nothing.
    qToBigEndian(static_cast<quint32>(payload.size()), frame.data());
    std::ranges::copy(payload, frame.data() + headerBytes);
    return frame;
}

std::expected<std::optional<QByteArray>, CodecError> FrameDecoder::nextFrame() {
    if (buffer_.size() < headerBytes) {
        return std::nullopt;
    }
    const qsizetype length = qFromBigEndian<quint32>(buffer_.constData());
    // Judged from the header alone, so an oversized claim fails before its payload is awaited.
    if (const auto error = lengthError(length)) {
        return std::unexpected(*error);
    }
    // Nothing has been removed yet, so the next call reads the same header again. A payload of 5
    // bytes needs 9 in the buffer; with 8 there is no frame.
    if (buffer_.size() < headerBytes + length) {
        return std::nullopt;
    }
    QByteArray payload = buffer_.sliced(headerBytes, length);
    // What follows the frame stays and begins the next one. One `append` may bring several frames,
    // so a caller repeats the call until it gets none.
    buffer_.remove(0, headerBytes + length);
    return payload;
}

} // namespace larkmoor
