/*
 * Builds the version record as JSON text from constants alone, so each call gives the same output.
 */
#include "config.h"

#include "ipc/protocol.h"

namespace corvane {

std::string HelperInfo::to_json() {
    // The ordered type keeps the keys as written here; the plain one would sort them.
    const nlohmann::ordered_json record{
        {"helper_version", helper_version},
        {"protocol_version", ipc::PROTOCOL_VERSION},
        {"castora_version", castora_version},
        {"supported_audio_formats", nlohmann::ordered_json::array({"s16le", "f32le"})},
        {"audio_backend_compiled_in", false},
        {"auth_methods", nlohmann::ordered_json::array({"oauth"})},
    };
    return record.dump(2);
}

} // namespace corvane
