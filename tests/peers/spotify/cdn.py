import re
import time

from .headers import expect_headers
from .https import Response
from .protobuf import encode
from .violations import expect


class Cdn:
    """Serves `files` (file id to bytes) in ranges, at the signed addresses that storage resolution gives."""

    SIGNATURE = "signature-secret"

    def __init__(self, service):
        self.files = {}
        # A name of its own: clients limit their request rate for each domain.
        self.server = service.https("CDN", "localhost")
        self.server.route("GET", "/audio/([0-9a-f]{40})", self.serve)
        service.web_api.route("GET", "/storage-resolve/files/audio/interactive/([0-9a-f]{40})", self._resolve)

    def url(self, file_id, lifetime=3600):
        return f"{self.server.url}/audio/{file_id.hex()}?verify={int(time.time()) + lifetime}-{self.SIGNATURE}%3D"

    def urls(self, file_id):
        """The addresses that resolving the file gives. Tests may replace this."""
        return [self.url(file_id)]

    def serve(self, request, name):
        expect_headers(request, self.server, {"range": ...})
        expect(re.fullmatch(rf"{request.path}\?verify=\d+-{self.SIGNATURE}%3D", request.target), "a changed address")
        wanted = re.fullmatch(r"bytes=(\d+)-(\d+)", request.headers["range"])
        expect(wanted and int(wanted[1]) <= int(wanted[2]), f"range {request.headers['range']}")
        data = self.files.get(bytes.fromhex(name))
        if data is None:
            return Response(404)
        first, last = int(wanted[1]), min(int(wanted[2]), len(data) - 1)
        if first > last:
            return Response(416, headers={"Content-Range": f"bytes */{len(data)}"})
        return Response(206, data[first:last + 1], {"Content-Range": f"bytes {first}-{last}/{len(data)}"})

    def _resolve(self, _request, name):
        file_id = bytes.fromhex(name)
        return encode({2: self.urls(file_id), 4: file_id}) if file_id in self.files else Response(404)
