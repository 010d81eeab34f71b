#pragma once

#include "Contracts/AirPlayDiscovering.h"
#include "Domain/OutputRoute.h"
#include "Domain/RouteState.h"

namespace larkmoor {

/// Which receivers of the chosen group play with it, and which are missing. A member stays expected once it has
/// been seen, so that one that reboots or loses its link is named while it is gone and joins again when it is back.
class GroupMembership {
public:
    /// Forgets the group, as for a choice of another output.
    void forget() { *this = {}; }

    /// What was sent to the engine: the members that play, those that did not answer and those left out.
    void formed(const QStringList& playing, const QStringList& unanswered, const QStringList& leftOut);
    /// The group's stream has ended, so that no member plays.
    void ended() { playing_.clear(); }
    /// The stream plays on without this member, which refused to start with the others. It is asked to join again
    /// only once it has been gone from the list, or with the group formed anew. Answers whether it played until now.
    bool lost(const QString& name);

    /// What the network lists now: the leader's members, and the receivers listed on their own (a member that stands
    /// alone has left the group). Answers whether a member that does not play could join now.
    bool listed(const QStringList& members, const std::vector<AirPlayReceiver>& receivers);

    /// Listed members that did not answer when last dialled.
    bool hasSilentMembers() const { return !unanswered_.isEmpty(); }
    /// The members dialled once more: answers whether one that does not play has answered now.
    bool dialled(const GroupMembers& members);

    AbsentMembers absent() const;

private:
    void expect(const QStringList& names);

    /// In the order first seen.
    QStringList expected_;
    QStringList listed_;
    QStringList playing_;
    /// Listed, but silent when last dialled. They count as back once they have been gone from the list.
    QStringList unanswered_;
    QStringList leftOut_;
    /// Listed and answering, but the stream goes on without them, as they refused to start.
    QStringList lost_;
};

} // namespace larkmoor
