/*
 * Rebuilds messages as their counterparts in another schema, field by field, and builds context
 * pages from lists. The sources are taken by value, so lists are swapped and strings moved out of
 * them instead of copied. Maps whose values change type go through `hashmap_into`, which picks a
 * `convert` overload for each value. The conversions end by handing over the unknown fields.
 */
#include "castora_protocol/impl_trait.h"

#include <utility>

namespace castora_protocol::impl_trait {
namespace {

using google::protobuf::Map;
using google::protobuf::Message;

// This is a swap, so it amounts to a move only while `target` has no unknown fields of its own, as
// is so for the new messages here. The fields keep their numbers and are written out again under
// them.
void move_unknown_fields(Message& source, Message& target) {
    target.GetReflection()->MutableUnknownFields(&target)->Swap(source.GetReflection()->MutableUnknownFields(&source));
}

// Both overloads must be declared ahead of `hashmap_into`. Its call depends on the template
// arguments, so later declarations would be sought only in the namespaces of the messages, and
// these are not there.
player::RestrictionReasons convert(restrictions::RestrictionReasons source);
player::ModeRestrictions convert(restrictions::ModeRestrictions source);

// The two maps differ in value type and so cannot be swapped whole. Keys are const inside a map
// and are copied, while values are moved, which leaves the source's entries emptied or
// unspecified.
template <class Source, class Target>
void hashmap_into(Map<std::string, Source>& source, Map<std::string, Target>& target) {
    for (auto& [key, value] : source) {
        target[key] = convert(std::move(value));
    }
}

player::RestrictionReasons convert(restrictions::RestrictionReasons source) {
    player::RestrictionReasons target;
    // Both sides hold a list of strings, so the swap hands over the storage, and the source gets
    // the new message's empty list.
    target.mutable_reasons()->Swap(source.mutable_reasons());
    move_unknown_fields(source, target);
    return target;
}

// One level above the reasons: each value of the map is itself converted by the overload for
// `RestrictionReasons`.
player::ModeRestrictions convert(restrictions::ModeRestrictions source) {
    player::ModeRestrictions target;
    hashmap_into(*source.mutable_values(), *target.mutable_values());
    move_unknown_fields(source, target);
    return target;
}

} // namespace

player::Restrictions to_player(restrictions::Restrictions source) {
    // The two messages number their fields differently, so one cannot be read from the other's bytes.
    player::Restrictions target;
    // Every field has to be named in this list. One that both schemas know but that is left out
    // here is lost without an error, since a field known to the source is not among its unknown
    // fields either.
    target.mutable_disallow_pausing_reasons()->Swap(source.mutable_disallow_pausing_reasons());
    target.mutable_disallow_resuming_reasons()->Swap(source.mutable_disallow_resuming_reasons());
    target.mutable_disallow_seeking_reasons()->Swap(source.mutable_disallow_seeking_reasons());
    target.mutable_disallow_peeking_prev_reasons()->Swap(source.mutable_disallow_peeking_prev_reasons());
    target.mutable_disallow_peeking_next_reasons()->Swap(source.mutable_disallow_peeking_next_reasons());
    target.mutable_disallow_skipping_prev_reasons()->Swap(source.mutable_disallow_skipping_prev_reasons());
    target.mutable_disallow_skipping_next_reasons()->Swap(source.mutable_disallow_skipping_next_reasons());
    target.mutable_disallow_toggling_repeat_context_reasons()->Swap(
        source.mutable_disallow_toggling_repeat_context_reasons());
    target.mutable_disallow_toggling_repeat_track_reasons()->Swap(
        source.mutable_disallow_toggling_repeat_track_reasons());
    target.mutable_disallow_toggling_shuffle_reasons()->Swap(source.mutable_disallow_toggling_shuffle_reasons());
    target.mutable_disallow_set_queue_reasons()->Swap(source.mutable_disallow_set_queue_reasons());
    target.mutable_disallow_interrupting_playback_reasons()->Swap(
        source.mutable_disallow_interrupting_playback_reasons());
    target.mutable_disallow_transferring_playback_reasons()->Swap(
        source.mutable_disallow_transferring_playback_reasons());
    target.mutable_disallow_remote_control_reasons()->Swap(source.mutable_disallow_remote_control_reasons());
    target.mutable_disallow_inserting_into_next_tracks_reasons()->Swap(
        source.mutable_disallow_inserting_into_next_tracks_reasons());
    target.mutable_disallow_inserting_into_context_tracks_reasons()->Swap(
        source.mutable_disallow_inserting_into_context_tracks_reasons());
    target.mutable_disallow_reordering_in_next_tracks_reasons()->Swap(
        source.mutable_disallow_reordering_in_next_tracks_reasons());
    target.mutable_disallow_reordering_in_context_tracks_reasons()->Swap(
        source.mutable_disallow_reordering_in_context_tracks_reasons());
    target.mutable_disallow_removing_from_next_tracks_reasons()->Swap(
        source.mutable_disallow_removing_from_next_tracks_reasons());
    target.mutable_disallow_removing_from_context_tracks_reasons()->Swap(
        source.mutable_disallow_removing_from_context_tracks_reasons());
    target.mutable_disallow_updating_context_reasons()->Swap(source.mutable_disallow_updating_context_reasons());
    target.mutable_disallow_add_to_queue_reasons()->Swap(source.mutable_disallow_add_to_queue_reasons());
    // The source's name for this list lacks the `_reasons` ending that the target's has.
    target.mutable_disallow_setting_playback_speed_reasons()->Swap(source.mutable_disallow_setting_playback_speed());
    // Modes nest two maps, from mode to value to reasons, while signals below map straight to
    // reasons. The type of the value selects the matching `convert`.
    hashmap_into(*source.mutable_disallow_setting_modes(), *target.mutable_disallow_setting_modes());
    hashmap_into(*source.mutable_disallow_signals(), *target.mutable_disallow_signals());
    // Fields that the source's schema does not know still reach the target, where they are written
    // under the same numbers.
    move_unknown_fields(source, target);
    return target;
}

// No field is tested for presence. For one that the source lacks, `mutable_` yields its default
// value, and the target is given that.
player::PlayOrigin to_player(play_origin::PlayOrigin source) {
    player::PlayOrigin target;
    target.set_feature_identifier(std::move(*source.mutable_feature_identifier()));
    target.set_feature_version(std::move(*source.mutable_feature_version()));
    target.set_view_uri(std::move(*source.mutable_view_uri()));
    target.set_external_referrer(std::move(*source.mutable_external_referrer()));
    target.set_referrer_identifier(std::move(*source.mutable_referrer_identifier()));
    target.set_device_identifier(std::move(*source.mutable_device_identifier()));
    target.set_restriction_identifier(std::move(*source.mutable_restriction_identifier()));
    target.mutable_feature_classes()->Swap(source.mutable_feature_classes());
    move_unknown_fields(source, target);
    return target;
}

// The list of providers has the same element type in both messages and is swapped whole.
player::Suppressions to_player(suppressions::Suppressions source) {
    player::Suppressions target;
    target.mutable_providers()->Swap(source.mutable_providers());
    move_unknown_fields(source, target);
    return target;
}

// Each track gets a URI and nothing else. An empty list gives a page without tracks, and
// duplicates are kept.
context_page::ContextPage page_from(std::vector<std::string> uris) {
    context_page::ContextPage page;
    for (std::string& uri : uris) {
        // `add_tracks` appends and returns the new track, which keeps the page in the order of the
        // list.
        page.add_tracks()->set_uri(std::move(uri));
    }
    return page;
}

// Whole tracks are moved in, so whatever else they hold, such as uid, metadata and unknown fields,
// comes along.
context_page::ContextPage page_from(std::vector<context_track::ContextTrack> tracks) {
    context_page::ContextPage page;
    for (context_track::ContextTrack& track : tracks) {
        *page.add_tracks() = std::move(track);
    }
    return page;
}

} // namespace castora_protocol::impl_trait
