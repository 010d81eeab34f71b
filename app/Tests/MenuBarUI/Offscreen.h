#pragma once

#include <QGuiApplication>
#include <QStringList>

namespace larkmoor {

/// An application that needs no display and keeps every warning.
class Offscreen {
public:
    Offscreen(int& argc, char** argv);

    /// Returns, and forgets, the warnings so far.
    static QStringList takeWarnings();

private:
    std::optional<QGuiApplication> application_;
};

} // namespace larkmoor
