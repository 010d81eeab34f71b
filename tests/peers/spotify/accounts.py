"""The accounts service (authorization code with PKCE), and a browser whose user signs in."""

import base64
import hashlib
import json
import os
import pathlib
import re
import shlex
import sys
import urllib.parse

from .https import Response
from .violations import expect


class Authorization:
    """One visit to the sign-in page, and where the browser goes from there."""

    def __init__(self, query):
        self.code = f"code-secret/{os.urandom(8).hex()}+"
        self.query = query
        self.approved = self._redirect(code=self.code)
        self.denied = self._redirect(error="access_denied")

    def _redirect(self, **answer):
        return f"{self.query['redirect_uri']}?{urllib.parse.urlencode({**answer, 'state': self.query['state']})}"


class Accounts:
    def __init__(self, service, folder):
        self.user = "approves"  # Or "denies", or "waits" and leaves the redirect to the test.
        self.authorizations = []
        self.granted = []
        self._service = service
        self._unused = {}
        self.server = service.https("accounts")
        self.server.route("GET", "/authorize", self._authorize)
        self.server.route("POST", "/api/token", self._exchange)
        service.settings["accounts_host"] = self.server.address

        # The person's browser, given an address: it leaves the state it was started in, the address and the last
        # page it was shown.
        self.browser_status, self.browser_page = folder / "browser-status", folder / "browser-page"
        self.browser_address = folder / "browser-address"
        self.browser = folder / "browser"
        self._folder = folder
        self._write_browser(self.browser, pathlib.Path(__file__).with_name("browser.py"))

    def confine_browser(self, runtime):
        """From now on the browser sees neither `runtime` nor /tmp, as a browser in a confined package does: they are
        empty, and only its own folder is still in sight."""
        program = self._folder / "browser.py"
        program.write_bytes(pathlib.Path(__file__).with_name("browser.py").read_bytes())
        inner = self._folder / "unconfined-browser"
        self._write_browser(inner, program)
        # In a mount namespace of the browser's own; its folder comes back through a descriptor opened before /tmp
        # was covered.
        confined = 'exec 3< "$1" && mount -t tmpfs tmpfs "$2" && mount -t tmpfs tmpfs /tmp && mkdir -p "$1" && ' \
                   'mount --no-canonicalize --bind /proc/self/fd/3 "$1" && exec 3<&- && exec "$3" "$4"'
        arguments = shlex.join(map(str, [self._folder, runtime, inner]))
        self.browser.write_text(f'#!/bin/sh\nexec unshare --mount sh -c {shlex.quote(confined)} sh {arguments} "$1"\n')

    def _write_browser(self, path, program):
        command = [sys.executable, "-I", program, self._service.authority.file, self.browser_page]
        path.write_text(f"#!/bin/sh\ncat /proc/self/status > {shlex.quote(str(self.browser_status))}\n"
                        f'printf "%s" "$1" > {shlex.quote(str(self.browser_address))}\n'
                        f'exec {shlex.join(map(str, command))} "$1"\n')
        path.chmod(0o755)

    def store_credentials(self, cache):
        """Fills a cache folder as an earlier sign-in would have."""
        (cache / "credentials.json").write_text(json.dumps({
            "username": self._service.username, "auth_type": 1,
            "auth_data": base64.b64encode(self._service.reusable_credentials).decode()}))

    def _authorize(self, request):
        query = dict(request.query)
        expect(list(query) == ["response_type", "client_id", "state", "code_challenge", "code_challenge_method",
                               "redirect_uri", "scope"], f"parameters {list(query)}")
        expect((query["response_type"], query["client_id"], query["code_challenge_method"], query["scope"])
               == ("code", self._service.client_id, "S256", "streaming"), f"query {query}")
        expect(re.fullmatch(r"[\w-]{22}", query["state"])
               and all(query["state"] != earlier.query["state"] for earlier in self.authorizations),
               "a state that is short or not fresh")
        authorization = Authorization(query)
        self._unused[authorization.code] = query
        self.authorizations.append(authorization)
        if self.user == "waits":
            return b"Log in to continue"
        return Response(302, headers={
            "location": {"approves": authorization.approved, "denies": authorization.denied}[self.user]})

    def _exchange(self, request):
        expect(request.headers.get("content-type") == "application/x-www-form-urlencoded", "a body that is no form")
        form = dict(urllib.parse.parse_qsl(request.body.decode(), strict_parsing=True))
        query = self._unused.pop(form.pop("code"), None)
        if not query:
            return Response(400, b'{"error":"invalid_grant","error_description":"Invalid authorization code"}')
        verifier = form.pop("code_verifier")
        challenge = base64.urlsafe_b64encode(hashlib.sha256(verifier.encode()).digest()).rstrip(b"=").decode()
        expect(re.fullmatch(r"[\w-]{43}", verifier) and challenge == query["code_challenge"], "a wrong verifier")
        expect(form == {"grant_type": "authorization_code", "client_id": query["client_id"],
                        "redirect_uri": query["redirect_uri"]}, f"form {form}")
        token = f"oauth-secret-{os.urandom(8).hex()}"
        self.granted.append(token)
        return Response(headers={"content-type": "application/json"}, body=json.dumps({
            "access_token": token, "token_type": "Bearer", "expires_in": 3600, "refresh_token": "refresh-secret",
            "scope": query["scope"]}).encode())
