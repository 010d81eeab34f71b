import json

from .headers import expect_headers
from .violations import expect


class Resolve:
    """Hands out the service's `endpoints`. The first of each kind is also the engine's fallback."""

    def __init__(self, service):
        self._service = service
        self.server = service.https("resolve")
        self.server.route("GET", "/", self._answer)
        service.settings.update(resolve_host=self.server.address,
                                fallback_access_point=service.endpoints["accesspoint"][0],
                                fallback_dealer=service.endpoints["dealer"][0],
                                fallback_spclient=service.endpoints["spclient"][0])

    def _answer(self, request):
        expect_headers(request, self.server, {})
        expect(request.target == "/?type=accesspoint&type=dealer&type=spclient", f"target {request.target}")
        return json.dumps(self._service.endpoints).encode()
