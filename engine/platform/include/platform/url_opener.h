#pragma once

#include "base/result.h"

#include <filesystem>
#include <string>
#include <utility>

namespace platform {

/// A page that only we can read, which sends the browser on to an address. Removed with this value.
class ForwardingPage {
public:
    explicit ForwardingPage(std::filesystem::path folder) : folder_(std::move(folder)) {}
    ForwardingPage(ForwardingPage&& other) noexcept : folder_(std::exchange(other.folder_, {})) {}
    ForwardingPage& operator=(ForwardingPage&&) = delete;
    ~ForwardingPage();

private:
    std::filesystem::path folder_;
};

/// Has the user's browser show a web address, without waiting for it. The browser inherits neither our
/// descriptors nor our file-creation mask or signal settings, and outlives us.
///
/// Every user of the computer can read the command lines of the opener and the browser, so they are given a page
/// in a private folder that forwards to the address, never the address. The page has to last until the browser
/// has read it.
base::Result<ForwardingPage> open_url(const std::string& url);

} // namespace platform
