#pragma once

#include <QCoreApplication>

#include <functional>
#include <map>
#include <optional>

namespace larkmoor {

/// The frame of a program that takes one command a line, "name argument", until its input ends.
class Driver {
public:
    using Commands = std::map<QString, std::function<void(const QString& argument)>>;

    Driver(int& argc, char** argv);
    int run(const Commands& commands);

    /// Prints one line for the test to read.
    static void say(const QString& line);

private:
    std::optional<QCoreApplication> application_;
};

} // namespace larkmoor
