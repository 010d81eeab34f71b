/*
 * Keeps lists of names for the members of the chosen group and works out from them who is absent
 * and why. A group that is formed sets the lists afresh, and later news of a lost member, a new
 * listing or another round of dialling then adjusts them. A listed name found in none of the lists
 * for playing, left out, silent or lost is one that could join, which is what the caller acts on.
 */
#include "AppCore/GroupMembership.h"

#include <algorithm>

namespace larkmoor {

void GroupMembership::expect(const QStringList& names) {
    for (const QString& name : names) {
        if (!expected_.contains(name)) {
            expected_.append(name);
        }
    }
}

void GroupMembership::formed(const QStringList& playing, const QStringList& unanswered, const QStringList& leftOut) {
    playing_ = playing;
    unanswered_ = unanswered;
    leftOut_ = leftOut;
    lost_.clear();
    // Only members that are listed are dialled.
    for (const QString& name : playing + unanswered + leftOut) {
        if (!listed_.contains(name)) {
            listed_.append(name);
        }
    }
    expect(listed_);
}

bool GroupMembership::lost(const QString& name) {
    if (lost_.contains(name)) {
        return false;
    }
    playing_.removeAll(name);
    lost_.append(name);
    return true;
}

bool GroupMembership::listed(const QStringList& members, const std::vector<AirPlayReceiver>& receivers) {
    // Must come before expect(members): a name both standing alone and listed as a member is
    // dropped here and added again, so it stays expected.
    expected_.removeIf([&](const QString& name) {
        return std::ranges::any_of(receivers, [&](const AirPlayReceiver& alone) { return alone.serviceName == name; });
    });
    expect(members);
    // A silent or lost member that leaves the list is forgotten as such, so its next listing makes
    // this function answer true.
    unanswered_.removeIf([&](const QString& name) { return !members.contains(name); });
    lost_.removeIf([&](const QString& name) { return !members.contains(name); });
    listed_ = members;
    return std::ranges::any_of(members, [&](const QString& name) {
        return !playing_.contains(name) && !leftOut_.contains(name) && !unanswered_.contains(name) &&
               !lost_.contains(name);
    });
}

bool GroupMembership::dialled(const GroupMembers& members) {
    unanswered_ = members.unanswered;
    return std::ranges::any_of(members.names, [&](const QString& name) {
        return !playing_.contains(name) && !leftOut_.contains(name) && !lost_.contains(name);
    });
}

AbsentMembers GroupMembership::absent() const {
    AbsentMembers absent{.members = expected_};
    for (const QString& name : expected_) {
        // The order decides the reason. A member left out that is no longer listed falls through
        // and is reported as missing.
        if (leftOut_.contains(name) && listed_.contains(name)) {
            absent.leftOut.append(name);
        } else if (playing_.contains(name)) {
            continue;
        } else if (lost_.contains(name)) {
            absent.refused.append(name);
        } else if (!listed_.contains(name) || unanswered_.contains(name)) {
            absent.missing.append(name);
        }
    }
    return absent;
}

} // namespace larkmoor
