/*
 * Checks how a group sorts its absent members into missing, refused and left out as news comes in:
 * formed() says whom a stream reached, listed() what the network shows, dialled() who answered a
 * call. True from listed() or dialled() means that the group is worth forming anew. Every test
 * leads one group through a sequence, and a step rests on the state left by those before it.
 */
#include "AppCore/GroupMembership.h"
#include "Support/Printing.h"

namespace larkmoor {
namespace {

using Names = QStringList;

const AirPlayReceiver study{.serviceName = "Study", .name = "Study"};

Names missing(const GroupMembership& group) {
    return group.absent().missing;
}

TEST(GroupMembership, AMemberThatIsGoneIsMissingUntilItPlaysAgain) {
    GroupMembership group;
    // The arguments are the members reached, those that stayed silent and those left out, in that
    // order.
    group.formed({"Left", "Right"}, {}, {});
    // The stream still reaches it, whatever the list says.
    EXPECT_FALSE(group.listed({"Left"}, {}));
    EXPECT_EQ(missing(group), Names());

    group.ended();
    // The last list named Left alone, so once the stream ends Right turns missing without another
    // look at the network.
    EXPECT_EQ(missing(group), Names({"Right"}));
    group.formed({"Left"}, {}, {});
    EXPECT_EQ(group.absent(), AbsentMembers({.members = {"Left", "Right"}, .missing = {"Right"}}));
    // A selection that failed before it reached the members says nothing of them.
    group.formed({}, {}, {});
    EXPECT_EQ(missing(group), Names({"Right"}));
    EXPECT_TRUE(group.listed({"Left", "Right"}, {}));
    EXPECT_EQ(missing(group), Names());
    group.formed({"Left", "Right"}, {}, {});
    EXPECT_FALSE(group.listed({"Left", "Right"}, {}));
}

TEST(GroupMembership, OneThatIsListedButSilentJoinsOnceItAnswersOrIsListedAnew) {
    GroupMembership group;
    group.formed({"Left"}, {"Right"}, {});
    EXPECT_TRUE(group.hasSilentMembers());
    EXPECT_FALSE(group.listed({"Left", "Right"}, {}));
    EXPECT_EQ(missing(group), Names({"Right"}));
    // Right is still unanswered; being among the answering names in the next call is what lets it
    // join.
    EXPECT_FALSE(group.dialled({.names = {"Left"}, .unanswered = {"Right"}}));
    EXPECT_TRUE(group.dialled({.names = {"Left", "Right"}}));
    EXPECT_FALSE(group.hasSilentMembers());

    group.formed({"Left"}, {"Right"}, {});
    EXPECT_FALSE(group.listed({"Left"}, {}));
    EXPECT_EQ(missing(group), Names({"Right"}));
    // Off the list and back on it counts as news, so no call has to be answered first.
    EXPECT_TRUE(group.listed({"Left", "Right"}, {}));
}

TEST(GroupMembership, OneLeftOutIsNeitherMissingNorAskedToJoin) {
    GroupMembership group;
    group.formed({"Left"}, {}, {"Right"});
    EXPECT_EQ(group.absent().leftOut, Names({"Right"}));
    EXPECT_FALSE(group.listed({"Left", "Right"}, {}));
    EXPECT_FALSE(group.dialled({.names = {"Left", "Right"}}));
    EXPECT_EQ(group.absent(), AbsentMembers({.members = {"Left", "Right"}, .leftOut = {"Right"}}));
    // Gone from the list, it is missed like any other.
    EXPECT_FALSE(group.listed({"Left"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers({.members = {"Left", "Right"}, .missing = {"Right"}}));
}

TEST(GroupMembership, OneThatStandsAloneHasLeftTheGroup) {
    GroupMembership group;
    group.formed({"Left", "Study"}, {}, {});
    group.ended();
    EXPECT_TRUE(group.listed({"Left"}, {}));
    group.formed({"Left"}, {}, {});
    EXPECT_EQ(missing(group), Names({"Study"}));
    // The second list holds receivers standing on their own; Study is struck from the members, so
    // it is no longer missed.
    EXPECT_FALSE(group.listed({"Left"}, {study}));
    EXPECT_EQ(group.absent(), AbsentMembers({.members = {"Left"}}));
}

TEST(GroupMembership, OneTheStreamPlaysOnWithoutHasRefusedAndIsAskedAgainOnlyOnceItWasGone) {
    GroupMembership group;
    group.formed({"Left", "Right"}, {}, {});
    EXPECT_TRUE(group.lost("Right"));
    EXPECT_FALSE(group.lost("Right"));
    // It answers, so it is not missing.
    EXPECT_EQ(group.absent(), AbsentMembers({.members = {"Left", "Right"}, .refused = {"Right"}}));
    // The others must not be started anew for it at every look at the network.
    EXPECT_FALSE(group.listed({"Left", "Right"}, {}));
    EXPECT_FALSE(group.dialled({.names = {"Left", "Right"}}));
    // Dropping off the list turns the refusal into a plain absence, and that is why its return on
    // the next look gives true.
    EXPECT_FALSE(group.listed({"Left"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers({.members = {"Left", "Right"}, .missing = {"Right"}}));
    EXPECT_TRUE(group.listed({"Left", "Right"}, {}));
    group.formed({"Left", "Right"}, {}, {});
    EXPECT_TRUE(group.absent().isEmpty());
}

} // namespace
} // namespace larkmoor
