/*
 * Runs all tests under one Qt application and settles the event loop once more while that
 * application still exists.
 */
#include "Support/Waiting.h"

#include <QCoreApplication>

int main(int argc, char** argv) {
    // GLib's locks are invisible to ThreadSanitizer.
    qputenv("QT_NO_GLIB", "1");
    testing::InitGoogleMock(&argc, argv);
    const QCoreApplication application(argc, argv);
    const int status = RUN_ALL_TESTS();
    larkmoor::settle();
    return status;
}
