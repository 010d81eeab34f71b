#include "platform/keychain.h"

#include "base/handle.h"
#include "base/text.h"

#include <libsecret/secret.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace platform {
namespace {

using base::Handle;
using base::Result;

template <class T>
using Object = Handle<T, g_object_unref>;
using Text = Handle<char, g_free>;
using Secret = Handle<SecretValue, secret_value_unref>;

/// Makes a call that reports failure through its last argument.
template <class Function, class... Arguments>
auto call(Function function, Arguments... arguments) -> Result<decltype(function(arguments..., nullptr))> {
    GError* raised = nullptr;
    const auto outcome = function(arguments..., &raised);
    if (const Handle<GError, g_error_free> error{raised}) {
        g_dbus_error_strip_remote_error(error.get());
        return base::fail(base::Error::unavailable(error->message));
    }
    return outcome;
}

auto locked() {
    return base::fail(base::Error::permission_denied("the keyring is locked"));
}

/// GLib ignores this variable in a program that has a file capability, such as the one for low ports.
/// That capability gives nothing to whoever chooses the bus, so the variable is honoured here.
std::string session_bus_address() {
    if (const char* address = g_getenv("DBUS_SESSION_BUS_ADDRESS")) {
        return address;
    }
    return std::string("unix:path=") + Text(g_dbus_address_escape_value(g_get_user_runtime_dir())).get() + "/bus";
}

/// A `SecretService` that uses the connection it is given, where the stock one insists on GLib's own.
GType service_on_own_connection() {
    static constexpr auto construct = [](GType type, guint count, GObjectConstructParam* properties) {
        auto* service = G_OBJECT_CLASS(g_type_class_peek(SECRET_TYPE_SERVICE))->constructor(type, count, properties);
        g_object_set(service, "g-bus-type", G_BUS_TYPE_NONE, nullptr);
        return service;
    };
    static const GType type = g_type_register_static_simple(
        SECRET_TYPE_SERVICE, "CorvaneSecretService", sizeof(SecretServiceClass),
        [](gpointer table, gpointer) { G_OBJECT_CLASS(table)->constructor = construct; }, sizeof(SecretService),
        nullptr, G_TYPE_FLAG_NONE);
    return type;
}

/// Collects the callbacks that GLib defers on this thread, which no main loop would otherwise run.
class CallbackScope {
public:
    CallbackScope() { g_main_context_push_thread_default(context_.get()); }
    ~CallbackScope() {
        while (g_main_context_iteration(context_.get(), FALSE)) {
        }
        g_main_context_pop_thread_default(context_.get());
    }

private:
    Handle<GMainContext, g_main_context_unref> context_{g_main_context_new()};
};

/// A service that holds its name on the bus but never answers would keep its caller for D-Bus's 25 s, longer than a
/// receiver or the application waits. Answers take milliseconds, and a prompt to unlock comes after this wait.
constexpr std::chrono::seconds answer_limit{3};

/// Cancels the calls given its cancellable once its time is up, from a thread of its own.
class Deadline {
public:
    explicit Deadline(std::chrono::seconds limit)
        : watch_([this, limit](const std::stop_token& stop) {
              std::unique_lock lock(mutex_);
              ended_.wait_for(lock, stop, limit, [] { return false; });
              if (!stop.stop_requested()) {
                  g_cancellable_cancel(cancellable_.get());
              }
          }) {}

    GCancellable* cancellable() const { return cancellable_.get(); }
    bool passed() const { return g_cancellable_is_cancelled(cancellable_.get()) != 0; }

private:
    Object<GCancellable> cancellable_{g_cancellable_new()};
    std::mutex mutex_;
    std::condition_variable_any ended_;
    // Last, so that it has stopped before the rest goes.
    std::jthread watch_;
};

void hang_up(GDBusConnection* connection) {
    g_dbus_connection_close_sync(connection, nullptr, nullptr);
    g_object_unref(connection);
}

/// One conversation with the Secret Service, about one item.
class Conversation {
public:
    explicit Conversation(const KeychainItem& item)
        : attributes_(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free)) {
        g_hash_table_insert(attributes_.get(), g_strdup("service"), g_strdup(item.service.c_str()));
        g_hash_table_insert(attributes_.get(), g_strdup("account"), g_strdup(item.account.c_str()));
    }

    Result<> open() {
        const auto opened = connect();
        if (!opened) {
            return base::fail(base::Error::unavailable("no Secret Service is available: " + opened.error().message));
        }
        return {};
    }

    /// The matching items, unlocked.
    Result<std::vector<Object<SecretItem>>> search() {
        const auto flags =
            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS);
        const Handle<GList, g_list_free> found(
            TRY(call(secret_service_search_sync, service_.get(), nullptr, attributes_.get(), flags, nullptr)));
        std::vector<Object<SecretItem>> items;
        for (const auto* node = found.get(); node; node = node->next) {
            items.emplace_back(static_cast<SecretItem*>(node->data));
        }
        return items;
    }

    Result<> store(const std::string& label, const std::string& secret) {
        const Text valid_label(g_utf8_make_valid(label.data(), std::ssize(label)));
        const Secret value(secret_value_new(secret.data(), std::ssize(secret), "text/plain"));
        if (!TRY(call(secret_service_store_sync, service_.get(), nullptr, attributes_.get(), SECRET_COLLECTION_DEFAULT,
                      valid_label.get(), value.get(), nullptr))) {
            return locked();
        }
        return {};
    }

private:
    Result<> connect() {
        const auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                             G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
        bus_.reset(
            TRY(call(g_dbus_connection_new_for_address_sync, session_bus_address().c_str(), flags, nullptr, nullptr)));
        service_.reset(static_cast<SecretService*>(g_object_new(service_on_own_connection(), "g-connection", bus_.get(),
                                                                "flags", SECRET_SERVICE_OPEN_SESSION, nullptr)));
        const Deadline deadline(answer_limit);
        if (const auto answered = call(g_initable_init, G_INITABLE(service_.get()), deadline.cancellable());
            !answered) {
            return deadline.passed() ? base::fail(base::Error::unavailable(fmt::format(
                                           "it did not answer within {}", base::format_duration(answer_limit))))
                                     : base::fail(answered.error());
        }
        return {};
    }

    CallbackScope callbacks_;
    Handle<GHashTable, g_hash_table_unref> attributes_;
    Handle<GDBusConnection, hang_up> bus_;
    Object<SecretService> service_;
};

/// Connects anew for every call, so that a service which restarts or appears later is found.
class SecretServiceKeychain final : public Keychain {
public:
    Result<std::optional<std::string>> read(const KeychainItem& item) override {
        Conversation conversation(item);
        TRY(conversation.open());
        const auto items = TRY(conversation.search());
        if (items.empty()) {
            return std::nullopt;
        }
        const Secret secret(secret_item_get_secret(items.front().get()));
        if (!secret) {
            return locked();
        }
        gsize size = 0;
        const char* bytes = secret_value_get(secret.get(), &size);
        return std::string(bytes, size);
    }

    Result<> write(const KeychainItem& item, const std::string& label, const std::string& secret) override {
        Conversation conversation(item);
        TRY(conversation.open());
        return conversation.store(label, secret);
    }

    Result<> remove(const KeychainItem& item) override {
        Conversation conversation(item);
        TRY(conversation.open());
        for (const auto& found : TRY(conversation.search())) {
            if (!TRY(call(secret_item_delete_sync, found.get(), nullptr))) {
                return locked();
            }
        }
        return {};
    }
};

} // namespace

Keychain& system_keychain() {
    static SecretServiceKeychain keychain;
    return keychain;
}

} // namespace platform
