#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace castora_playback {

/// The factor by which the player multiplies its samples. Safe from any thread.
using VolumeGetter = std::function<double()>;

class Mixer {
public:
    static constexpr std::uint16_t full_volume = 65'535;

    virtual ~Mixer() = default;

    virtual void set_volume(std::uint16_t volume) = 0;
    virtual VolumeGetter get_soft_volume() const = 0;
};

/// Scales the samples in proportion to the volume. It starts at half scale.
class SoftMixer final : public Mixer {
public:
    static constexpr std::string_view name = "softvol";

    static std::shared_ptr<Mixer> open();

    void set_volume(std::uint16_t volume) override;
    VolumeGetter get_soft_volume() const override;

private:
    std::shared_ptr<std::atomic<double>> factor_ = std::make_shared<std::atomic<double>>(0.5);
};

namespace mixer {

using Opener = std::shared_ptr<Mixer> (*)();

/// What opens the mixer of that name, or without a name the software mixer. Null when there is no such mixer.
Opener find(std::optional<std::string_view> name = {});

} // namespace mixer
} // namespace castora_playback
