import re

from .headers import PROTOBUF, expect_headers
from .violations import expect


class WebApi:
    """The checks that every request to the web API must pass. Other parts bring the endpoints."""

    def __init__(self, service):
        self.needs_client_token = True
        self._service = service
        self.server = service.https("web API")
        service.endpoints["spclient"].append(self.server.address)
        service.settings["fallback_spclient"] = self.server.address

    def route(self, method, pattern, handler, *, market=True, protobuf=False, connection_id=False, query=()):
        """Adds an endpoint as `HttpsServer.route` does, and says what its requests carry.

        market: the query ends in product, country and salt; `query` names the keys before them.
        protobuf: the body is declared as such. connection_id: the id of a dealer connection is sent.
        """

        def checked(request, *groups):
            self._check_headers(request, protobuf, connection_id)
            self._check_query(request, market, query)
            return handler(request, *groups)

        self.server.route(method, pattern, checked)

    def _check_headers(self, request, protobuf, connection_id):
        service = self._service
        known = {"authorization": [f"Bearer {token}" for token in service.login5.granted]}
        if self.needs_client_token or "client-token" in request.headers:
            known["client-token"] = service.client_tokens.granted
        if connection_id:
            # A device may publish before its first dealer connection has been given an id.
            known["x-spotify-connection-id"] = ["", *(each.id for each in service.dealer.connections)]
        expect_headers(request, self.server, {
            "content-length": ..., **dict.fromkeys(known, ...), **({"content-type": PROTOBUF} if protobuf else {})})
        for name, values in known.items():
            expect(request.headers[name] in values, f"unknown {name} {request.headers[name]!r}")

    def _check_query(self, request, market, own_keys):
        wanted = [f"{key}=[^&]*" for key in own_keys]
        if market:
            wanted += ["product=0", "country=[^&]*", r"salt=\d{1,10}"]
        pattern = r"\?" + "&".join(wanted) if wanted else ""
        expect(re.fullmatch(pattern, request.target.removeprefix(request.path)), f"query of {request.target}")
        if market:
            # The country is empty until the access point has named it, and then it is what it named.
            expect(dict(request.query)["country"] in ("", self._service.country), f"country of {request.target}")
