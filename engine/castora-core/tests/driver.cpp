#include "driver.h"

#include "base/async/channel.h"
#include "base/async/runtime.h"
#include "base/async/spawn.h"
#include "base/log.h"

#include <iostream>
#include <thread>

namespace driver {
namespace {

using base::Json;
using namespace castora_core;

base::Task<> report(Json id, Outcome outcome) {
    const auto result = co_await std::move(outcome);
    print({{"id", id}, {result ? "ok" : "error", result ? *result : Json(result.error().to_string())}});
}

Session new_session(const Json& call) {
    auto config = SessionConfig::from_environment().value();
    config.proxy = base::optional_member<std::string>(call, "proxy").value();
    config.access_point_port = base::optional_member<std::uint16_t>(call, "port").value();
    const auto folder = base::optional_member<std::string>(call, "cache").value();
    return Session(config, Cache::create(folder, folder).value());
}

} // namespace

void print(const Json& line) {
    fmt::print("{}\n", base::to_text(line));
    std::ignore = std::fflush(stdout);
}

std::string text(const Json& call, const char* key) {
    return call.at(key).get<std::string>();
}

void run(Outcome (*perform)(Session session, Json call)) {
    base::configure_logging(base::LogFilter("trace"), false);
    std::cout.rdbuf(std::cerr.rdbuf());
    std::cin.tie(nullptr);
    base::Runtime runtime(base::Runtime::Time::Driven);
    std::optional<Session> session = new_session({});

    auto [lines, calls] = base::make_channel<Json>();
    const std::jthread reader([sender = std::move(lines)] {
        for (std::string line; std::getline(std::cin, line);) {
            sender.send(Json::parse(line));
        }
    });

    while (const auto call = runtime.run(calls.recv())) {
        const auto op = text(*call, "op");
        const auto amount =
            std::chrono::round<std::chrono::milliseconds>(std::chrono::duration<double>(call->value("seconds", 0.0)));
        Json answer;
        if (op == "advance") {
            runtime.advance(amount);
        } else if (op == "has_timer") {
            runtime.settle();
            answer = runtime.has_timer(amount);
        } else if (op == "new_session") {
            session = new_session(*call);
        } else if (op == "release_session") {
            session.reset();
        } else {
            base::spawn(report(call->at("id"), perform(session.value(), *call))).detach();
            continue;
        }
        print({{"id", call->at("id")}, {"ok", answer}});
    }
}

} // namespace driver
