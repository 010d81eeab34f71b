/*
 * Checks, row by row, which transport sinkTransport() derives from a sink's driver and properties.
 */
#include "Platform/Linux/PulseAudio/SinkTransport.h"

#include <gtest/gtest.h>

namespace larkmoor {
namespace {

TEST(SinkTransportTest, TheMostTellingPropertyWins) {
    using enum AudioTransport;
    // Rows with two hints show which one wins: usb and an hdmi profile both beat the internal form
    // factor, and raop beats node.virtual. A pci bus gives builtIn only together with that form
    // factor; alone it gives other.
    const std::tuple<std::string, std::map<std::string, std::string>, AudioTransport> sinks[] = {
        {"module-alsa-card.c", {{"device.bus", "pci"}, {"device.form_factor", "internal"}}, builtIn},
        {"module-alsa-card.c", {{"device.profile.name", "hdmi-stereo"}, {"device.form_factor", "internal"}}, hdmi},
        {"module-alsa-card.c", {{"device.bus", "usb"}, {"device.form_factor", "internal"}}, usb},
        {"module-alsa-card.c", {{"device.bus", "pci"}}, other},
        {"PipeWire", {{"device.api", "bluez5"}}, bluetooth},
        {"PipeWire", {{"sess.media", "raop"}, {"node.virtual", "true"}}, airPlay},
        {"PipeWire", {{"node.virtual", "true"}}, virtual_},
        {"module-combine-sink.c", {{"device.class", "filter"}}, aggregate},
    };
    for (const auto& [driver, properties, expected] : sinks) {
        EXPECT_EQ(sinkTransport(driver, properties), expected) << testing::PrintToString(properties);
    }
}

} // namespace
} // namespace larkmoor
