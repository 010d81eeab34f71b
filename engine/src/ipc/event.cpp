#include "ipc/event.h"

namespace corvane::ipc {
namespace {

base::Json or_null(const Event::Name& name) {
    return name ? base::Json(*name) : base::Json();
}

} // namespace

Envelope Event::of(std::string type, base::Json payload) {
    return {.type = std::move(type), .payload = std::move(payload)};
}

Envelope Event::ready(std::string_view helper_version, std::string_view castora_version) {
    return of("engine.ready", {{"castora_version", castora_version},
                               {"helper_version", helper_version},
                               {"protocol_version", PROTOCOL_VERSION}});
}

Envelope Event::ack(MessageId id) {
    return {.type = "engine.ack", .id = id};
}

Envelope Event::error(std::string_view code, std::string_view message, MessageId id) {
    return {.type = "engine.error", .id = id, .payload = {{"code", code}, {"message", message}}};
}

Envelope Event::audio_format(std::string_view sample_format, std::uint32_t sample_rate, std::uint8_t channels) {
    return of("audio.format", {{"channels", channels}, {"sample_format", sample_format}, {"sample_rate", sample_rate}});
}

Envelope Event::registered(bool active) {
    return of("spotify.registered", {{"active", active}});
}

Envelope Event::reconnecting(std::uint32_t attempt) {
    return of("spotify.reconnecting", {{"attempt", attempt}});
}

Envelope Event::output_changed(std::string_view kind, const Name& name) {
    return of("output.changed", {{"kind", kind}, {"name", or_null(name)}});
}

Envelope Event::output_failed(std::string_view kind, const Name& name, std::string_view cause,
                              std::string_view reason) {
    return of("output.failed", {{"cause", cause}, {"kind", kind}, {"name", or_null(name)}, {"reason", reason}});
}

Envelope Event::member_lost(std::string_view host, std::string_view reason) {
    return of("output.member_lost", {{"host", host}, {"reason", reason}});
}

Envelope Event::receiver_volume(float volume) {
    return of("output.volume_changed", {{"volume", volume}});
}

Envelope Event::pairing_code_shown(const Name& name) {
    return of("output.pairing_code_shown", {{"name", or_null(name)}});
}

Envelope Event::paired(const Name& name) {
    return of("output.paired", {{"name", or_null(name)}});
}

Envelope Event::pairing_failed(const Name& name, std::string_view cause, std::string_view reason) {
    return of("output.pairing_failed", {{"cause", cause}, {"name", or_null(name)}, {"reason", reason}});
}

} // namespace corvane::ipc
