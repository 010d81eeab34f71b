/*
 * Turns the command-line words into the options of one subcommand, or into an exit status once
 * help or an error has been printed. A Definition ties option names to fields of an options
 * struct; during parsing the matching convert overload writes the field and says whether the text
 * was acceptable. Once the named subcommand has been parsed, its callback copies its struct into
 * the shared result, which Cli::parse hands out. The callbacks hold references into the
 * Definition, so it must stay in place until parsing is over.
 */
#include "cli.h"

#include "base/text.h"

#include <CLI/CLI.hpp>

namespace corvane {
namespace {

constexpr int usage_error = 2;

// The parser's own conversions take "-1" for an unsigned number and "010" for eight.
template <std::integral T>
bool convert(const std::string& text, T& value) {
    const auto number = base::parse_integer<T>(text);
    // A failed parse leaves the old value; the false result makes the parser raise a conversion
    // error.
    value = number.value_or(value);
    return number.has_value();
}

template <std::floating_point T>
bool convert(const std::string& text, T& value) {
    // from_chars stops at the first character that it cannot use and also accepts "inf" and "nan".
    // Hence the two further tests: "1.5s" stops at the "s" and is refused, and so is "nan".
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() && std::isfinite(value);
}

bool convert(const std::string& text, std::string& value) {
    value = text;
    // The text is stored even when it is refused, which does no harm because the parse then fails
    // as a whole.
    return base::is_utf8(text);
}

// Unlike a string, a path may hold bytes that are not UTF-8, so nothing is refused here.
bool convert(const std::string& text, std::filesystem::path& value) {
    value = text;
    return true;
}

// An option that was not given leaves the optional empty. For built-in and standard types, the
// inner call finds only the overloads declared above this point, so a new scalar overload belongs
// above it too.
template <class T>
bool convert(const std::string& text, std::optional<T>& value) {
    return convert(text, value.emplace());
}

template <class T>
bool convert(const std::string& text, std::vector<T>& values) {
    // Appends one element for each text, so "--member a --member b" gives two.
    return convert(text, values.emplace_back());
}

// The name must begin with "--": the rest, in capitals and with underscores, becomes the
// placeholder in the help, so "--skip-every" shows SKIP_EVERY. The value is held by reference and
// must outlive the parse.
template <class T>
CLI::Option* option(CLI::App& command, const std::string& name, T& value, const std::string& help) {
    auto value_name = name.substr(2);
    for (char& letter : value_name) {
        letter = letter == '-' ? '_' : static_cast<char>(std::toupper(letter));
    }
    const auto store = [&value](const CLI::results_t& texts) {
        // Stops at the first text that does not convert. There is more than one text only where
        // the option's policy lets it repeat.
        return std::ranges::all_of(texts, [&](const std::string& text) { return convert(text, value); });
    };
    auto* added = command.add_option(name, store, help)->type_name(value_name);
    // Shows the field's initial value as the default in the help. Optionals, vectors and paths
    // show none.
    if constexpr (std::is_arithmetic_v<T> || std::same_as<T, std::string>) {
        added->default_str(fmt::format("{}", value));
    }
    return added;
}

// A flag takes no value that contradicts it: "--pulse=false" is a usage error.
CLI::Option* flag(CLI::App& command, const std::string& name, bool& value, const std::string& help) {
    return command.add_flag(name, value, help)->disable_flag_override();
}

/// Adds subcommands to the root, each of which fills in its own options and becomes the result when it is named.
class Definition {
public:
    Definition() {
        // Exactly one subcommand: naming none is a parse error.
        root_.require_subcommand(1);
        define_version();
        define_probe();
        define_pairing();
        define_serve();
        // Has no callback and no options. It puts "help" in the printed list and makes it a known
        // name for "help help"; Cli::parse itself rewrites a leading "help".
        root_.add_subcommand("help", "Print this message or the help of the given subcommand");
    }

    CLI::App& root() { return root_; }
    // Holds Version, the first alternative, until a subcommand's callback has run, so it means
    // something only after a successful parse.
    Cli::Command result() const { return result_; }

private:
    // Options must be one of the alternatives of Cli::Command, and a type of its own: the pair and
    // unpair structs look alike, but their types tell the two commands apart.
    template <class Options>
    CLI::App& add(const std::string& name, Options& options, const std::string& about, const std::string& more) {
        auto* command = root_.add_subcommand(name, about);
        // Runs when the parser enters the subcommand, before its options are read. The root's list
        // thus shows the short line, and the subcommand's own help the long text as well.
        command->preparse_callback([=](std::size_t) { command->description(about + ".\n\n" + more + "\n"); });
        return *command->callback([this, &options] { result_ = options; });
    }

    void define_version() {
        add("version", version_, "Print version and capability information as JSON",
            "Deliberately machine-readable: the supervisor uses this to decide whether it can speak to this helper "
            "*before* launching it for real, and it never parses prose.");
    }

    void define_probe() {
        auto& probe = add("airplay-probe", probe_, "Stream a test tone to an AirPlay receiver and report what happened",
                          "Exists because the AirPlay path has no trustworthy proxy for \"audio is playing\": a "
                          "session can negotiate perfectly, light up the receiver and schedule nothing. This exercises "
                          "the exact production sender, with logging, so a fault can be located without driving the "
                          "whole app and without guessing from the UI.");
        option(probe, "--host", probe_.host, "Receiver address, e.g. 192.168.1.50")->required();
        option(probe, "--seconds", probe_.seconds, "How long to stream");
        option(probe, "--volume", probe_.volume, "Session volume in dB, -30 (quietest) to 0 (loudest)");
        option(probe, "--pitch", probe_.pitch,
               "Tone frequency, so several configurations can be told apart by ear in one listening pass");
        // By default a repeated option is an error; TakeAll passes all its texts to the one
        // callback.
        option(probe, "--member", probe_.members,
               "A receiver that plays for `--host`, streamed to on its clock: the HomePod of a home-theater Apple TV. "
               "Repeat for each. The same path the app takes, so it plays only if `--host` says it is a home theater")
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        flag(probe, "--pulse", probe_.pulse,
             "Play short pulses instead of a steady tone, and print the moment each one is anchored to be heard, to "
             "the microsecond, in Unix time\n\nRecorded alongside with a microphone stamped in the same clock, the gap "
             "between the two is how well a receiver keeps an anchor -- which nothing on the wire reports.");
        option(probe, "--pause-at", probe_.pause_at,
               "Pause this many seconds in, the way castora pauses: the producer stops, and the session is told. "
               "Prints when the pause and the resume were asked for, in the same clock as `--pulse`");
        option(probe, "--pause-for", probe_.pause_for, "How long a `--pause-at` pause lasts");
        option(probe, "--pauses", probe_.pauses,
               "Pause this many times, each two and a half seconds of play after the last resume");
        flag(probe, "--marks", probe_.marks,
             "Leave 50 ms of silence at the start of every 250 ms of audio, so a recording shows which point in the "
             "stream is playing: audio repeated or skipped around a pause moves the marks after it");
        option(probe, "--skip-every", probe_.skip_every,
               "Skip every this many seconds, the way a skip or a seek does: drop what is queued and buffered and go "
               "on with a new tone, a fifth lower or back. Prints when each was asked for");
    }

    void define_pairing() {
        auto& pair =
            add("airplay-pair", pair_, "Pair with a receiver that asks for a code, reading the code from stdin",
                "The same pairing the app performs, kept in the same Keychain items, so a receiver paired here plays "
                "from the app and from `airplay-probe` afterwards. Exists for the reason the probe does: pairing with "
                "an Apple TV is the one step no test in this repository can take.");
        option(pair, "--host", pair_.host, "Receiver address, e.g. 192.168.1.60")->required();
        auto& unpair = add("airplay-unpair", unpair_, "Forget this computer's pairing with a receiver",
                           "The receiver keeps its half until it is reset; this only makes the next connection ask for "
                           "a code again, which is how re-pairing is tested.");
        option(unpair, "--host", unpair_.host, "Receiver address, e.g. 192.168.1.60")->required();
    }

    void define_serve() {
        auto& serve = add("serve", serve_, "Serve the control channel on a Unix socket",
                          "The helper is the server so the control connection can drop and be re-established without "
                          "losing the Spotify session behind it.");
        option(serve, "--control-socket", serve_.control_socket,
               "Path to the control socket. Created by us, tightened to 0600. The app owns the containing directory "
               "and creates it 0700")
            ->required();
        flag(serve, "--exit-on-disconnect", serve_.exit_on_disconnect,
             "Exit after the first client disconnects. Used by tests so a run cannot outlive its harness");
        // The pointer is kept because --parent-pid depends on this flag: giving the process id
        // without it is a usage error.
        auto* exit_with_parent = flag(
            serve, "--exit-with-parent", serve_.exit_with_parent,
            "Exit when the process that launched us exits\n\nThe app always passes this. Without it a helper survives "
            "every ungraceful end of the app — SIGTERM, a crash, Force Quit — and keeps a Spotify session and a "
            "Connect advertisement alive forever. Off by default so a helper started by hand from a shell is not "
            "killed the moment that shell closes.");
        option(serve, "--parent-pid", serve_.parent_pid,
               "Process id of the process that launches us, so that `--exit-with-parent` also notices when it "
               "ended before the watch began")
            ->check(CLI::Range(1, std::numeric_limits<pid_t>::max()))
            ->needs(exit_with_parent);
        option(
            serve, "--audio-socket", serve_.audio_socket,
            "Path to the audio socket. When omitted the helper serves control only, which is what the IPC tests use");
        option(serve, "--cache-dir", serve_.cache_dir,
               "Credential cache directory. Required to attach a Spotify session; created and permissioned by the app");
        option(serve, "--device-name", serve_.device_name, "Connect receiver name shown in Spotify");
        option(serve, "--oauth-port", serve_.oauth_port, "Loopback port for the OAuth redirect");
    }

    CLI::App root_{"Larkmoor Spotify Connect engine helper", "corvane"};
    Cli::Version version_;
    Cli::AirplayProbe probe_;
    Cli::AirplayPair pair_;
    Cli::AirplayUnpair unpair_;
    Cli::Serve serve_;
    Cli::Command result_;
};

} // namespace

// The arguments must not include the program name, since the first of them is taken as the
// subcommand.
base::Result<Cli::Command, int> Cli::parse(std::span<const char* const> arguments) {
    Definition definition;
    CLI::App& root = definition.root();
    if (arguments.empty()) {
        std::cerr << root.help();
        return base::fail(usage_error);
    }
    // The parser takes its words from the back. "help serve" is "serve --help".
    std::vector<std::string> words(arguments.rbegin(), arguments.rend());
    // The words are reversed, so the back is the first word typed.
    if (words.back() == "help") {
        words.pop_back();
        // Without this check the added "--help" would win over the unknown name, and a mistyped
        // subcommand would end with status 0.
        if (!words.empty() &&
            root.get_subcommands([&](CLI::App* known) { return known->check_name(words.back()); }).empty()) {
            std::cerr << "error: unknown subcommand '" << words.back() << "'\n\n" << root.help();
            return base::fail(usage_error);
        }
        // The front is the last word for the parser: "help serve" is held as {"serve", "help"},
        // then {"serve"}, then {"--help", "serve"}. Help is handled before required options are
        // checked, so "help airplay-pair" needs no --host.
        words.insert(words.begin(), "--help");
    }
    // CallForHelp derives from ParseError, so its handler has to come first, or a request for help
    // would end as a usage error. Once a subcommand has been entered, root.help() gives the help
    // of that subcommand.
    try {
        root.parse(words);
    } catch (const CLI::CallForHelp&) {
        std::cout << root.help();
        return base::fail(0);
    } catch (const CLI::ParseError& error) {
        std::cerr << "error: " << error.what() << "\n\n" << root.help();
        return base::fail(usage_error);
    }
    return definition.result();
}

} // namespace corvane
