/*
 * Runs the GoogleMock suite inside one offscreen Qt application and, after each test, lets work
 * settle before requiring that no warning was kept, so a warning fails the test that caused it.
 */
#include "MenuBarUI/Offscreen.h"
#include "Support/Waiting.h"

namespace {

/// Fails whichever test caused a warning, from QML or otherwise.
class WarningCheck : public testing::EmptyTestEventListener {
    void OnTestEnd(const testing::TestInfo&) override {
        larkmoor::settle();
        EXPECT_THAT(larkmoor::Offscreen::takeWarnings(), testing::IsEmpty());
    }
};

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleMock(&argc, argv);
    const larkmoor::Offscreen application(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new WarningCheck);
    return RUN_ALL_TESTS();
}
