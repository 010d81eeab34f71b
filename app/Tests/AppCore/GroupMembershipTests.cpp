#include "AppCore/GroupMembership.h"
#include "Support/Printing.h"

namespace larkmoor {
namespace {

const AirPlayReceiver study{.serviceName = "Study", .name = "Study"};

TEST(GroupMembership, AMemberThatIsGoneIsMissingUntilItPlaysAgain) {
    GroupMembership group;
    group.formed({"Left", "Right"}, {}, {});
    // The stream still reaches it, whatever the list says.
    EXPECT_FALSE(group.listed({"Left"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers());

    group.ended();
    EXPECT_EQ(group.absent(), AbsentMembers({.missing = {"Right"}}));
    group.formed({"Left"}, {}, {});
    EXPECT_EQ(group.absent(), AbsentMembers({.missing = {"Right"}}));
    // A selection that failed before it reached the members says nothing of them.
    group.formed({}, {}, {});
    EXPECT_EQ(group.absent(), AbsentMembers({.missing = {"Right"}}));
    EXPECT_TRUE(group.listed({"Left", "Right"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers());
    group.formed({"Left", "Right"}, {}, {});
    EXPECT_FALSE(group.listed({"Left", "Right"}, {}));
}

TEST(GroupMembership, OneThatIsListedButSilentMayJoinOnlyAfterItHasBeenGone) {
    GroupMembership group;
    group.formed({"Left"}, {"Right"}, {});
    EXPECT_FALSE(group.listed({"Left", "Right"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers({.missing = {"Right"}}));
    EXPECT_FALSE(group.listed({"Left"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers({.missing = {"Right"}}));
    EXPECT_TRUE(group.listed({"Left", "Right"}, {}));
}

TEST(GroupMembership, OneLeftOutIsNeitherMissingNorAskedToJoin) {
    GroupMembership group;
    group.formed({"Left"}, {}, {"Right"});
    EXPECT_EQ(group.absent(), AbsentMembers({.leftOut = {"Right"}}));
    EXPECT_FALSE(group.listed({"Left", "Right"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers({.leftOut = {"Right"}}));
    // Gone from the list, it is missed like any other.
    EXPECT_FALSE(group.listed({"Left"}, {}));
    EXPECT_EQ(group.absent(), AbsentMembers({.missing = {"Right"}}));
}

TEST(GroupMembership, OneThatStandsAloneHasLeftTheGroup) {
    GroupMembership group;
    group.formed({"Left", "Study"}, {}, {});
    group.ended();
    EXPECT_TRUE(group.listed({"Left"}, {}));
    group.formed({"Left"}, {}, {});
    EXPECT_EQ(group.absent(), AbsentMembers({.missing = {"Study"}}));
    EXPECT_FALSE(group.listed({"Left"}, {study}));
    EXPECT_EQ(group.absent(), AbsentMembers());
}

} // namespace
} // namespace larkmoor
