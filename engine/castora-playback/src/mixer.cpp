#include "castora_playback/mixer.h"

#include "base/log.h"

namespace castora_playback {
namespace {

constexpr base::Logger logger{"castora_playback::mixer::softmixer"};

} // namespace

std::shared_ptr<Mixer> SoftMixer::open() {
    logger.info("Mixing with softvol and volume control: Fixed");
    return std::make_shared<SoftMixer>();
}

void SoftMixer::set_volume(std::uint16_t volume) {
    *factor_ = static_cast<double>(volume) / full_volume;
}

VolumeGetter SoftMixer::get_soft_volume() const {
    return [factor = factor_] { return factor->load(); };
}

mixer::Opener mixer::find(std::optional<std::string_view> name) {
    return !name || name == SoftMixer::name ? SoftMixer::open : nullptr;
}

} // namespace castora_playback
