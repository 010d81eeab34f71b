/*
 * Fetches the latest version from an update feed over HTTPS and prints it, or "unknown" when none
 * comes back. A trust command adds a certificate authority to Qt's default TLS configuration, so
 * it has to precede the fetch that relies on it.
 */
#include "Drivers/Driver.h"
#include "Updates/UpdateFeed.h"

#include <QSslConfiguration>

using namespace larkmoor;

namespace {

Task<> fetch(QString address) {
    const std::optional<QString> version = co_await httpsUpdateFeed(address)();
    Driver::say("latest " + version.value_or("unknown"));
}

void trust(const QString& authorityFile) {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificates(authorityFile);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

} // namespace

int main(int argc, char** argv) {
    return Driver(argc, argv).run({{"fetch", fetch}, {"trust", trust}});
}
