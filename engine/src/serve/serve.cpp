/*
 * Binds the sockets, starts the Spotify session if it can, and serves control clients one after
 * another until one asks for shutdown or, if so configured, disconnects. Engine holds what
 * survives a client, and a ClientLoop borrows it for one connection. Each turn waits for a
 * command, a session event, a receiver's level, a stream check or the pairing deadline, and
 * finishes with that before it waits again. Events that a departed client missed go to the
 * backlog, which the next client gets after its greeting.
 */
#include "serve/serve.h"

#include "base/async/select.h"
#include "base/log.h"
#include "base/overloaded.h"
#include "config.h"
#include "ipc/audio.h"
#include "ipc/control.h"
#include "serve/output_control.h"
#include "serve/pairing_flow.h"
#include "serve/session_handles.h"
#include "spotify/session_task.h"

#include <deque>

namespace corvane {
namespace {

using base::Result;
using base::Task;
using ipc::Command;
using ipc::Envelope;
using ipc::Event;
using spotify::EngineCommand;

constexpr base::Logger logger{"corvane"};
/// Each client that goes away adds an event or two at most; only a run of them without end comes near this.
constexpr std::size_t longest_backlog = 1'000;

// Translates the commands that go to the Spotify session. The generic last case gives nothing for
// the others, unknown ones included, and carry_out then handles them itself.
std::optional<EngineCommand> to_engine_command(const Command& command) {
    using Mapped = std::optional<EngineCommand>;
    return std::visit(base::Overloaded{
                          [](Command::Play) -> Mapped { return {{EngineCommand::Play}}; },
                          [](Command::Pause) -> Mapped { return {{EngineCommand::Pause}}; },
                          [](Command::Next) -> Mapped { return {{EngineCommand::Next}}; },
                          [](Command::Previous) -> Mapped { return {{EngineCommand::Previous}}; },
                          [](Command::Seek seek) -> Mapped {
                              return {{.kind = EngineCommand::Seek, .position_ms = seek.position_ms}};
                          },
                          [](Command::SetShuffle set) -> Mapped {
                              return {{.kind = EngineCommand::SetShuffle, .enabled = set.enabled}};
                          },
                          [](Command::SetRepeat set) -> Mapped {
                              return {{.kind = EngineCommand::SetRepeat, .enabled = set.enabled}};
                          },
                          [](Command::SignIn) -> Mapped { return {{EngineCommand::SignIn}}; },
                          [](Command::SignOut) -> Mapped { return {{EngineCommand::SignOut}}; },
                          [](const auto&) -> Mapped { return std::nullopt; },
                      },
                      command.value);
}

// Joins the session task to the serve loop by two channels and a signal: the task gets one side of
// each, and the returned handles hold the other.
SessionHandles start_session(std::optional<spotify::SessionTask>& task, spotify::SessionOptions options,
                             const ipc::AudioWriter& writer, std::shared_ptr<audio::OutputRouter> router) {
    auto events = base::make_channel<Envelope>();
    auto commands = base::make_channel<EngineCommand>();
    const base::Signal connection_check;
    const auto& format = writer.format();
    // Queued before the task exists, so the audio format comes ahead of whatever the session
    // reports.
    events.sender.send(Event::audio_format(format.sample_name(), format.sample_rate, format.channels));
    task.emplace(std::move(options), spotify::SessionLinks{.writer = writer,
                                                           .router = std::move(router),
                                                           .events = std::move(events.sender),
                                                           .commands = std::move(commands.receiver),
                                                           .connection_check = connection_check});
    return {std::move(commands.sender), std::move(events.receiver), connection_check};
}

/// What outlives a client.
struct Engine {
    // Empty when the helper serves control only; playback commands then fail with "no_session".
    std::optional<SessionHandles> session;
    std::shared_ptr<airplay::PairingStore> pairings;
    OutputControl output;
    /// Events whose client went away before they could be written, oldest first. The next client gets them
    /// after "engine.ready".
    std::deque<Envelope> backlog;

    void keep(Envelope event) {
        if (backlog.size() == longest_backlog) {
            logger.warn("too many events are waiting for a client; dropping the oldest, '{}'", backlog.front().type);
            backlog.pop_front();
        }
        backlog.push_back(std::move(event));
    }
};

// What follows a finished step: go on with this client, wait for another, or stop serving. An
// error in the surrounding Result is a fourth way out, which ends serving with that error.
enum class Next { SameClient, NextClient, Shutdown };

/// Serves one connection. It handles one thing at a time, each to its end, so replies keep their order.
class ClientLoop {
public:
    ClientLoop(ipc::ControlConnection connection, Engine& engine)
        : connection_(std::move(connection)), engine_(engine), pairing_(engine.pairings) {}

    Task<Result<Next>> run() {
        Result<Next> next = co_await greet();
        // An error does not equal SameClient, so it ends the loop as well and reaches the caller.
        while (next == Next::SameClient) {
            next = co_await turn();
        }
        co_return next;
    }

private:
    Task<Result<Next>> greet() {
        auto next = co_await send(Event::ready(HelperInfo::helper_version, HelperInfo::castora_version));
        while (next == Next::SameClient && !engine_.backlog.empty()) {
            next = co_await send(engine_.backlog.front());
            // An event leaves the backlog only after its send, so a client that goes away halfway
            // leaves the rest, in order, to the next one. An event that cannot be sent also counts
            // as SameClient and is removed, so it cannot block those behind it.
            if (next == Next::SameClient) {
                engine_.backlog.pop_front();
            }
        }
        co_return next;
    }

    Task<Result<Next>> turn() {
        // The branches below rely on a wait yielding a result: when the other four are empty, the
        // last branch reads event without a check.
        auto [expired, tick, decibels, event, frame] =
            co_await base::first_of(pairing_.deadline(), engine_.output.tick(), engine_.output.receiver_report(),
                                    next_event(), connection_.read_command());
        if (frame) {
            co_return co_await answer(std::move(*frame));
        }
        if (expired) {
            co_return co_await deliver(pairing_.expire());
        }
        if (tick) {
            // Stored in event so that the return at the end delivers it; an empty result means
            // there is nothing to tell.
            event = co_await engine_.output.check_stream();
        } else if (decibels) {
            event = engine_.output.follow_receiver(*decibels);
        } else {
            engine_.output.inspect(*event);
            // A stream that ends makes the player pause. Told of that first, the application would take the
            // pause for the listener's and leave the receiver alone instead of recovering it.
            if (event->type == "player.paused" && engine_.output.stream_has_ended()) {
                // This also closes the session, so a later tick does not report the same end
                // again.
                const auto next = co_await deliver(co_await engine_.output.give_up_stream());
                if (next == Next::NextClient) {
                    // deliver has already kept the output event, so the pause lines up behind it
                    // and the next client gets both in the order meant for this one.
                    engine_.keep(std::move(*event));
                }
                if (next != Next::SameClient) {
                    co_return next;
                }
            }
        }
        co_return event ? co_await deliver(std::move(*event)) : Next::SameClient;
    }

    Task<Envelope> next_event() {
        // Without a session, or once its channel has closed, no event will come. Waiting forever
        // then leaves the turn to the other sources, where returning an empty result would make
        // the loop spin.
        auto event = engine_.session ? co_await engine_.session->events.recv() : std::nullopt;
        if (!event) {
            co_await base::forever();
        }
        co_return std::move(*event);
    }

    Task<Result<Next>> answer(Result<Envelope, ipc::ControlReadError> frame) {
        // A read error of either sort ends this connection but not the helper; a plain disconnect
        // is normal and is logged as information only.
        if (!frame) {
            if (frame.error().kind == ipc::ControlReadError::Kind::Disconnected) {
                logger.info("{}", frame.error());
            } else {
                logger.error("{}", frame.error());
            }
            co_return Next::NextClient;
        }
        const auto command = Command::decode(*frame);
        if (!command && command.error().kind == ipc::ProtocolError::Kind::VersionMismatch) {
            logger.error("client speaks protocol v{}; this helper speaks v{}", frame->version, ipc::PROTOCOL_VERSION);
            // The result is ignored, since the connection is given up whether or not the client
            // hears why.
            co_await send(Event::error("protocol_version", "unsupported protocol version", frame->id));
            co_return Next::NextClient;
        }
        // A bad payload costs only this command: the client gets an error with its id and stays
        // connected.
        if (!command) {
            logger.warn("rejected a command: {}", command.error());
            co_return co_await send(Event::error("bad_payload", "command payload failed validation", frame->id));
        }
        logger.debug("command received: {}", command_name(*command));
        if (std::holds_alternative<Command::Shutdown>(command->value)) {
            // Acknowledged first, because no reply can follow once serving stops. A failed send
            // does not prevent the shutdown.
            co_await send(Event::ack(frame->id));
            logger.info("shutdown requested");
            co_return Next::Shutdown;
        }
        const Outcome outcome = co_await carry_out(*command);
        if (outcome.event) {
            // What the command did stays done, so a client that has gone leaves the news to the next one.
            if (const auto next = co_await deliver(*outcome.event); next != Next::SameClient) {
                co_return next;
            }
        }
        // Sent after the event, and not through deliver: a reply answers one frame id, which would
        // mean nothing to the next client.
        co_return co_await send(outcome.reply(frame->id));
    }

    Task<Outcome> carry_out(const Command& command) {
        if (const auto forwarded = to_engine_command(command)) {
            co_return forward(*forwarded);
        }
        if (const auto* select = std::get_if<Command::SelectOutput>(&command.value)) {
            co_return co_await engine_.output.select(*select);
        }
        if (std::holds_alternative<Command::ReleaseOutput>(command.value)) {
            co_return engine_.output.release();
        }
        if (const auto* set = std::get_if<Command::SetVolume>(&command.value)) {
            co_return co_await engine_.output.set_volume(set->volume);
        }
        if (const auto* pair = std::get_if<Command::PairOutput>(&command.value)) {
            co_return co_await pairing_.request_code(pair->host, pair->name);
        }
        if (const auto* submit = std::get_if<Command::SubmitPairingCode>(&command.value)) {
            co_return co_await pairing_.submit_code(submit->code);
        }
        if (std::holds_alternative<Command::CancelPairing>(command.value)) {
            co_return pairing_.cancel();
        }
        if (std::holds_alternative<Command::CheckConnection>(command.value)) {
            // Acknowledged with or without a session. The signal only asks the session task to
            // look, and nothing waits here for what it finds.
            if (engine_.session) {
                engine_.session->connection_check.notify();
            }
            co_return Outcome::ack();
        }
        // Only Unknown may get this far: std::get throws for another type, so a new kind of
        // command needs a branch above or a mapping in to_engine_command.
        logger.warn("ignoring unknown command type '{}'", std::get<Command::Unknown>(command.value).type);
        co_return Outcome::error("unknown_command", "command not implemented by this helper");
    }

    Outcome forward(EngineCommand command) const {
        if (!engine_.session) {
            return Outcome::error("no_session", "no Spotify session is attached to this helper");
        }
        // An ack means that the command was queued, not that the player has carried it out.
        return engine_.session->commands.send(command) ? Outcome::ack()
                                                       : Outcome::error("session_gone", "the Spotify session ended");
    }

    /// Sends an event that the next client gets if this one has gone.
    Task<Result<Next>> deliver(Envelope event) {
        const auto next = co_await send(event);
        // Only a departed client puts the event in the backlog. One that cannot be sent has been
        // dropped by send, and another failure ends serving.
        if (next == Next::NextClient) {
            engine_.keep(std::move(event));
        }
        co_return next;
    }

    Task<Result<Next>> send(const Envelope& message) {
        const auto sent = co_await connection_.send_event(message);
        if (!sent && sent.error().kind == base::ErrorKind::Aborted) {
            logger.info("control client disconnected");
            co_return Next::NextClient;
        }
        if (!sent && sent.error().kind == base::ErrorKind::FailedPrecondition) {
            // Nothing was written, so the connection is still sound.
            logger.warn("dropped {} that cannot be sent: {}", message.type, sent.error().message);
            co_return Next::SameClient;
        }
        // Other failures are not put down to the client: they pass up through run and
        // serve_clients and end serving.
        CO_TRY(sent);
        co_return Next::SameClient;
    }

    ipc::ControlConnection connection_;
    Engine& engine_;
    // Belongs to the connection, so a pairing left unfinished ends with the client that began it.
    PairingFlow pairing_;
};

/// When it returns, the session task's command channel has closed.
Task<Result<>> serve_clients(const ServeOptions& options, ipc::ControlServer server,
                             std::optional<SessionHandles> session, std::shared_ptr<audio::OutputRouter> router,
                             std::shared_ptr<airplay::PairingStore> pairings) {
    // Copied before session is moved into the engine, as the output control sends its own seeks
    // and pauses to the player. Without a session it gets a default sender.
    auto commands = session ? session->commands : base::Sender<EngineCommand>();
    Engine engine{.session = std::move(session),
                  .pairings = pairings,
                  .output = {options.device_name, std::move(router), pairings, std::move(commands)}};
    for (;;) {
        // Each client is destroyed before the next is accepted, while the engine stays. Session
        // events that arrive in between wait in their channel until a client's loop reads them.
        ClientLoop client(CO_TRY(co_await server.accept()), engine);
        if (CO_TRY(co_await client.run()) == Next::Shutdown || options.exit_on_disconnect) {
            co_return {};
        }
    }
}

} // namespace

Task<Result<>> serve(ServeOptions options, std::shared_ptr<airplay::PairingStore> pairings) {
    auto config = CO_TRY(castora_core::SessionConfig::from_environment());
    // Audio first: a client that finds the control socket expects the audio socket to be there.
    std::unique_ptr<ipc::AudioTransport> audio;
    // A session needs both the socket to write audio to and the cache directory. If either is
    // missing, the helper still runs and serves control.
    if (options.audio_socket && options.cache_dir) {
        audio = CO_TRY(ipc::AudioTransport::bind(*options.audio_socket, {}));
    }
    auto server = CO_TRY(ipc::ControlServer::bind(options.control_socket));

    const auto router = std::make_shared<audio::OutputRouter>();
    std::optional<spotify::SessionTask> session_task;
    std::optional<SessionHandles> session;
    if (audio) {
        session = start_session(session_task,
                                {.config = std::move(config),
                                 .device_name = options.device_name,
                                 .cache_dir = *options.cache_dir,
                                 .oauth_port = options.oauth_port},
                                audio->writer(), router);
    } else {
        logger.warn("no audio socket or cache directory supplied; serving control only");
    }

    // The result is held and not unwrapped here, so that the session task is wound down even when
    // serving has failed.
    const auto served = co_await serve_clients(options, std::move(server), std::move(session), router, pairings);
    if (session_task) {
        co_await session_task->wind_down();
    }
    co_return served;
}

} // namespace corvane
