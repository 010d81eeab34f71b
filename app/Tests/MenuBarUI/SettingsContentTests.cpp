/*
 * Checks the texts that the settings show, without opening a window: the plain-text diagnostics,
 * the caption about omitted events and the wording for updates. Inputs are built directly or with
 * Samples::events(), and the results are compared word for word, so a change of copy has to be
 * made here too.
 */
#include "MenuBarUI/Samples.h"
#include "MenuBarUI/Settings/SettingsContent.h"
#include "MenuBarUI/Settings/UpdateCopy.h"
#include "Support/Printing.h"

namespace larkmoor {

namespace {

TEST(DiagnosticsSnapshot, PlainTextAlignsRowsAndListsEventsOldestFirst) {
    DiagnosticsSnapshot diagnostics{.rows = {{"route", "local"}, {"volume keys", "off"}}};
    // Values start two spaces after the longest label: "volume keys" has 11 characters, so "route"
    // is padded with 8 spaces to reach the same column.
    const QString rows = "route        local\nvolume keys  off";
    EXPECT_EQ(diagnostics.plainText({}), rows);
    // The sample list is newest first, so the expected text, with 19:04:09 before 19:05:09, proves
    // that the order is reversed.
    diagnostics.events = Samples::events(2);
    EXPECT_EQ(diagnostics.plainText({}),
              rows + "\n\nrecent\n  19:04:09  The machine slept\n  19:05:09  Kitchen: recovered");
}

TEST(SettingsContent, CountsTheEventsItLeavesOut) {
    SettingsInputs inputs;
    // Five events are shown at most: 6 leaves out 1, which needs the singular, and 12 leaves out
    // 7. With nothing left out the caption is empty.
    for (const auto& [count, caption] : {std::pair<int, QString>{5, ""},
                                         {6, "1 older entry in Copy Diagnostics."},
                                         {12, "7 older entries in Copy Diagnostics."}}) {
        inputs.diagnostics.events = Samples::events(count);
        const QVariantMap advanced = SettingsContent::advanced(inputs, {});
        EXPECT_EQ(advanced["events"].toList().size(), 5);
        EXPECT_EQ(advanced["leftOut"].toString(), caption);
    }
}

TEST(UpdateCopy, DatesOnlyAnAnswer) {
    UpdateStatus status{.runningVersion = "1.4", .lastCheckedAt = QDateTime({2026, 3, 14}, {12, 0})};
    QStringList texts;
    for (const UpdatePhase& phase : UpdateCopy::everyPhase("2.0")) {
        status.phase = phase;
        texts.append(UpdateCopy::headline(status) + "|" + UpdateCopy::detail(status).value_or(""));
    }
    EXPECT_THAT(
        texts, testing::ElementsAre("Larkmoor 1.4.|", "Checking for updates…|",
                                    "Larkmoor 1.4 is up to date.|Last checked 14 Mar 2026.",
                                    "Larkmoor 2.0 is available.|Last checked 14 Mar 2026.",
                                    "Larkmoor 1.4.|Could not reach the update server. Larkmoor will try again later."));
    // Without a time of the last check there is no detail, even after an answer.
    EXPECT_FALSE(UpdateCopy::detail({.phase = UpdatePhase::UpToDate{}}));
}

TEST(UpdateCopy, ABuildWithoutAFeedSaysThatItNeverChecks) {
    const UpdateStatus status{.runningVersion = "1.4", .hasFeed = false};
    EXPECT_EQ(UpdateCopy::headline(status), "Larkmoor 1.4.");
    // The missing feed outranks the phase, so the same sentence is expected for each one.
    for (const UpdatePhase& phase : UpdateCopy::everyPhase("2.0")) {
        EXPECT_EQ(UpdateCopy::detail({.phase = phase, .hasFeed = false}),
                  "This build of Larkmoor does not check for updates.");
    }
}

} // namespace

} // namespace larkmoor
