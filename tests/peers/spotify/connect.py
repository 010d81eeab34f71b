import base64

from harness import wait_for

from .base62 import from_base62
from .contexts import uid_of
from .https import Response
from .protobuf import encode
from .published_state import ANNOUNCED, PublishedState, now_ms
from .violations import expect

PHONE = "phone"
PLAYLIST = "spotify:playlist:0000000000000000000001"


def _context_track(uri, uid=None):
    """In a transfer, a track is named by its raw id alone."""
    kind, _, name = uri.rpartition(":")
    if kind != "spotify:track":
        return {1: uri, 2: uid}
    return {2: uid, 3: from_base62(name)}


def transfer_data(track, context=PLAYLIST, *, position_ms=0, age_ms=0, paused=False, queue=(), playing_queue=False,
                  shuffle=False, repeat_context=False, repeat_track=False, metadata=None):
    """Playback as a device hands it over: `track` was at `position_ms`, `age_ms` ago."""
    return encode({
        1: {1: shuffle, 2: repeat_context, 3: repeat_track},
        2: {1: now_ms() - age_ms, 2: position_ms, 3: 1.0, 4: paused, 5: _context_track(track, uid_of(track))},
        3: {1: {1: "playlist"}, 2: {1: context, 3: [{1: key, 2: value} for key, value in (metadata or {}).items()]}},
        4: {1: [_context_track(each) for each in queue], 2: playing_queue}})


class Connect:
    """The Connect state service, and a phone that controls the device through it.

    `states` holds every publication. A device that asks for a transfer gets `elsewhere`, which a test may set to any
    `transfer_data`, or else what it last played.
    """

    def __init__(self, service):
        self.states = []
        self.active_device = ""
        self.elsewhere = None
        self.inactive_notices = 0
        self.removals = 0
        self._service = service
        self._announced = []
        self._last_played = None
        device = "/connect-state/v1/devices/([^/]+)"
        route = service.web_api.route
        route("PUT", device, self._publish, protobuf=True, connection_id=True)
        route("PUT", device + "/inactive", self._deactivate, connection_id=True, query=["notify"])
        route("DELETE", device, self._remove)
        route("POST", "/connect-state/v1/connect/transfer/from/([^/]+)/to/([^/]+)", self._hand_back, market=False)

    def listed(self):
        """Waits until the device has announced itself on a live dealer connection, and returns that."""
        return wait_for(lambda: [each for each in self._service.dealer.connections[-1:]
                                 if each.id in self._announced and not each.ended], "the device to announce itself")[0]

    def state(self, where=lambda _state: True, **wanted):
        """Waits until the latest publication has these attributes, and returns it."""

        def matching():
            return [each for each in self.states[-1:]
                    if all(getattr(each, name) == value for name, value in wanted.items()) and where(each)]

        try:
            return wait_for(matching, "a state")[0]
        except TimeoutError:
            raise TimeoutError(f"waited for the state {wanted}; the last was {self.states[-1:]}") from None

    def told_of(self, uri):
        """The first publication that names the track as the current one, and the first that has it playing."""
        naming = [each for each in self.states if each.track == uri]
        return naming[0], next(each for each in naming if each.playing)

    def command(self, endpoint, **members):
        """Sends a player command and returns whether the device reported success."""
        return self.listed().command(endpoint, PHONE, **members)

    def transfer(self, tracks, index=0, context=PLAYLIST, **playback):
        """The user picks the device while the phone plays these track URIs. `playback` is as for `transfer_data`."""
        self._service.contexts.tracks[context] = list(tracks)
        return self.listed().reply_to(self._send_transfer(transfer_data(tracks[index], context, **playback)))

    def play(self, tracks, context=PLAYLIST, **options):
        """The user starts a context, which the device has to look up."""
        self._service.contexts.tracks[context] = list(tracks)
        return self.command("play", context={"uri": context, "url": f"context://{context}"},
                            play_origin={"feature_identifier": "playlist"}, options=options)

    def seek(self, position_ms):
        return self.command("seek_to", value=position_ms, position=0)

    def set_volume(self, volume):
        self.push("hm://connect-state/v1/connect/volume", {1: volume, 2: {1: 1}})

    def move_away(self):
        """The user moves playback to the phone."""
        self.active_device = PHONE
        self.push_cluster()

    def push_cluster(self):
        self.push("hm://connect-state/v1/cluster", {1: self._cluster(), 2: 2, 4: [PHONE]})

    def push(self, uri, fields):
        self.listed().push(uri, encode(fields))

    def _cluster(self):
        return {2: self.active_device, 5: self.elsewhere}

    def _send_transfer(self, data):
        return self.listed().send_command({
            "endpoint": "transfer", "data": base64.b64encode(data).decode(), "from_device_identifier": PHONE,
            "options": {"restore_paused": "restore", "restore_position": "extrapolate"}, "logging_params": {}}, PHONE)

    def _publish(self, request, device_id):
        state, connection_id = PublishedState(request.body), request.headers["x-spotify-connection-id"]
        expect(state.device_id == device_id, "a state under another device's id")
        expect(connection_id, "a state without a connection id")
        for last in self.states[-1:]:
            if last.next_tracks != state.next_tracks:
                expect(last.queue_revision != state.queue_revision, "new upcoming tracks under the old revision")
        # A device that was out of reach while the phone took over does not get playback back by announcing itself.
        if state.active and not (state.reason == ANNOUNCED and self.active_device == PHONE):
            self.active_device = device_id
        elif self.active_device == device_id:
            self.active_device = ""
        if state.current:
            self._last_played, self.elsewhere = state, None
        answer = encode(self._cluster())
        self.states.append(state)
        if state.reason == ANNOUNCED:
            self._announced.append(connection_id)
        return answer

    def _deactivate(self, request, device_id):
        expect(request.query[0] == ("notify", "false") and not request.body, f"inactive notice {request.target}")
        if self.active_device == device_id:
            self.active_device = ""
        self.inactive_notices += 1

    def _remove(self, _request, _device_id):
        self.removals += 1

    def _hand_back(self, _request, source, target):
        expect(source == target, "a device may only ask for playback for itself")
        # The service cannot reach a device that is not in its list yet.
        if not self._service.dealer.connections or self._service.dealer.connections[-1].id not in self._announced:
            return Response(404)
        if self.elsewhere:
            self._send_transfer(self.elsewhere)
        elif last := self._last_played:
            self._send_transfer(transfer_data(
                last.track, last.context_uri, position_ms=last.position_now(), paused=last.paused,
                queue=[each.uri for each in last.next_tracks if each.provider == "queue"], shuffle=last.shuffle,
                repeat_context=last.repeat_context, repeat_track=last.repeat_track, metadata=last.context_metadata))
        else:
            return Response(404)
        return None
