/*
 * Reads commands on a second thread and runs them on the main one: each line is posted to a
 * mailbox served by the Qt event loop, and its command is followed by a done line.
 */
#include "Drivers/Driver.h"

#include "Async/Mailbox.h"

#include <iostream>
#include <thread>

namespace larkmoor {

Driver::Driver(int& argc, char** argv) {
    // GLib's locks are invisible to ThreadSanitizer.
    qputenv("QT_NO_GLIB", "1");
    application_.emplace(argc, argv);
}

int Driver::run(const Commands& commands) {
    Mailbox mailbox;
    const std::jthread reader([&] {
        // Untied, reading input no longer flushes std::cout from this thread while the main thread
        // prints.
        std::cin.tie(nullptr);
        for (std::string line; std::getline(std::cin, line);) {
            mailbox.post([&commands, line] {
                const QString text = QString::fromStdString(line);
                // Splits at the first space, so "select a b" calls select with "a b"; an unknown
                // name throws.
                commands.at(text.section(' ', 0, 0))(text.section(' ', 1));
                say("done " + text);
            });
        }
        mailbox.post([] { QCoreApplication::exit(); });
    });
    return QCoreApplication::exec();
}

void Driver::say(const QString& line) {
    std::cout << ("> " + line + "\n").toStdString() << std::flush;
}

} // namespace larkmoor
