import hashlib
import json
import threading

from .https import Response
from .protobuf import Message
from .violations import expect


def uid_of(uri):
    return hashlib.sha1(uri.encode()).hexdigest()[:20]


def context_json(uri, tracks):
    """Pages of 100 tracks, with one between them that holds only an address."""
    pages = [{"tracks": [{"uri": each, "uid": uid_of(each)} for each in tracks[at:at + 100]]}
             for at in range(0, len(tracks), 100)]
    pages.insert(1, {"page_url": "hm://context-resolve/page/elsewhere"})
    return {"uri": uri, "url": f"context://{uri}", "metadata": {"context_description": "A context"}, "pages": pages,
            "restrictions": {"disallow_add_to_queue_reasons": [], "disallow_setting_playback_speed": ["not_supported"]}}


class Contexts:
    """The context service. `tracks` maps a context's URI to its track URIs, `autoplay` to those that follow it."""

    def __init__(self, service):
        self.tracks = {}
        self.autoplay = {}
        self.autoplay_requests = []
        self._held = {}
        service.web_api.route("GET", "/context-resolve/v1/(.+)", self._resolve, market=False)
        service.web_api.route("POST", "/context-resolve/v1/autoplay", self._continue, market=False, protobuf=True)

    def hold(self, uri):
        """Keeps the answers for that context back until the event that this returns is set."""
        self._held[uri] = held = threading.Event()
        return held

    def _resolve(self, _request, uri):
        if held := self._held.get(uri):
            held.wait(30)
        return self._answer(uri, self.tracks.get(uri))

    def _continue(self, request):
        body = Message(request.body)
        expect(body.numbers == {1}, f"autoplay request {body}")
        self.autoplay_requests.append(body.text(1))
        return self._answer("spotify:station:autoplay", self.autoplay.get(body.text(1)))

    @staticmethod
    def _answer(uri, tracks):
        return Response(404) if tracks is None else json.dumps(context_json(uri, tracks)).encode()
