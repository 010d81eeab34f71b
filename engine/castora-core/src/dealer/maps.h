#pragma once

#include "base/result.h"
#include "base/text.h"

#include <algorithm>
#include <map>
#include <span>

// Registries keyed by the segments of a URI. An entry covers its path and every path below it.
namespace castora_core::dealer {

using UriPath = std::span<const std::string_view>;

/// The scheme word, empty for a bare path, and then the segments. Nothing when the URI cannot be routed.
inline std::optional<std::vector<std::string_view>> split_uri(std::string_view uri) {
    std::string_view scheme;
    char separator = '/';
    if (uri.starts_with("hm://")) {
        scheme = "hm";
        uri.remove_prefix(scheme.size() + 3);
    } else if (uri.starts_with("spotify:")) {
        scheme = "spotify";
        separator = ':';
        uri.remove_prefix(scheme.size() + 1);
    } else if (!uri.contains('/')) {
        return std::nullopt;
    }
    auto path = base::split(uri.substr(0, uri.find_last_not_of(separator) + 1), separator);
    path.insert(path.begin(), scheme);
    return path;
}

/// At most one handler covers any path.
template <class T>
class HandlerMap {
public:
    base::Result<> insert(UriPath path, T handler) {
        if (handler_ || (path.empty() && !children_.empty())) {
            return base::fail(base::Error::aborted("request was already handled"));
        }
        if (!path.empty()) {
            return children_[std::string(path.front())].insert(path.subspan(1), std::move(handler));
        }
        handler_ = std::move(handler);
        return {};
    }

    const T* get(UriPath path) const {
        if (handler_) {
            return &*handler_;
        }
        const auto child = path.empty() ? children_.end() : children_.find(path.front());
        return child == children_.end() ? nullptr : child->second.get(path.subspan(1));
    }

private:
    std::optional<T> handler_;
    std::map<std::string, HandlerMap, std::less<>> children_;
};

/// Any number of subscribers for each path.
template <class T>
class SubscriberMap {
public:
    void insert(UriPath path, T subscriber) {
        if (path.empty()) {
            subscribers_.push_back(std::move(subscriber));
        } else {
            children_[std::string(path.front())].insert(path.subspan(1), std::move(subscriber));
        }
    }

    /// Calls `keep` for the subscribers of the shallowest node on the path that has any, and removes those that it
    /// rejects. False when there were none.
    bool retain(UriPath path, const std::predicate<const T&> auto& keep) {
        if (!subscribers_.empty()) {
            std::erase_if(subscribers_, [&](const T& subscriber) { return !keep(subscriber); });
            return true;
        }
        const auto child = path.empty() ? children_.end() : children_.find(path.front());
        if (child == children_.end()) {
            return false;
        }
        const bool handled = child->second.retain(path.subspan(1), keep);
        if (child->second.subscribers_.empty() && child->second.children_.empty()) {
            children_.erase(child);
        }
        return handled;
    }

    /// Whether there is a subscriber on the path or below it.
    bool contains(UriPath path) const {
        if (!subscribers_.empty() || path.empty()) {
            return !subscribers_.empty() || !children_.empty();
        }
        const auto child = children_.find(path.front());
        return child != children_.end() && child->second.contains(path.subspan(1));
    }

private:
    std::vector<T> subscribers_;
    std::map<std::string, SubscriberMap, std::less<>> children_;
};

} // namespace castora_core::dealer
