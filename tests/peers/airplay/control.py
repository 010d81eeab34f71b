"""One control connection: checks each request and hands it to pairing or to the session."""

import time

from . import tlv8
from .keep_alive import KeepAlive
from .pairing import Pairing
from .session import Session
from .wire import Reply, derive, require

_RTSP_METHODS = {"SETUP", "RECORD", "TEARDOWN", "SETPEERS", "SET_PARAMETER", "SETRATEANCHORTIME"}
_PAIRING = {
    "pair-setup M1": Pairing.setup_m1, "pair-setup M3": Pairing.setup_m3, "pair-setup M5": Pairing.setup_m5,
    "pair-verify M1": Pairing.verify_m1, "pair-verify M3": Pairing.verify_m3,
}
_SESSION = {
    "SETUP stage 1": Session.setup_stage_1, "SETPEERS": Session.setpeers, "SETUP stage 2": Session.setup_stage_2,
    "RECORD": Session.record, "SET_PARAMETER": Session.set_parameter, "SETRATEANCHORTIME": Session.setrateanchortime,
    "FLUSHBUFFERED": Session.flushbuffered, "TEARDOWN": Session.teardown, "POST /feedback": lambda *_: Reply(),
}


class Control:
    def __init__(self, receiver, connection, sender_address):
        self._receiver, self._connection, self._sender = receiver, connection, sender_address
        self._pairing = Pairing(receiver.identity, receiver.code)
        self._session = None
        self._cseq = 0
        self._keep_alive, self._outages = None, 0
        self._replied = time.monotonic()

    def serve(self):
        try:
            while True:
                self._exchange(self._connection.receive())
        finally:
            if self._session:
                self._session.end("disconnect")
            self._end_keep_alive()

    def _end_keep_alive(self):
        keep_alive, self._keep_alive = self._keep_alive, None
        if keep_alive and self._outages == self._receiver.outages:
            keep_alive.end(time.monotonic(), self._replied)

    def _exchange(self, request):
        method, uri, version = request.start.split(" ")
        self._cseq += 1
        require(version == ("RTSP/1.0" if method in _RTSP_METHODS else "HTTP/1.1"), request.start)
        for name, value in {"CSeq": self._cseq, "Host": f"{self._receiver.address}:{self._receiver.port}",
                            "User-Agent": "AirPlay/960.13.1", "Content-Length": len(request.body)}.items():
            require(request.headers.get(name) == str(value), f"{request.start}: {name} is not {value}")

        step = self._step(method, uri, request)
        self._receiver.steps.append(step)
        if step == "TEARDOWN":
            self._end_keep_alive()
        if self._keep_alive and self._outages == self._receiver.outages:
            self._keep_alive.request(step, time.monotonic(), self._replied)
        if status := self._receiver.refuse.get(step):
            reply = Reply(status)
        else:
            reply = self._answer(step, uri, request)
        if tamper := self._receiver.tamper.get(step):
            reply = tamper(reply) or reply
        self._receiver.answering.wait()
        self._replied = time.monotonic()
        self._connection.send(reply.encode(self._cseq), reply.bad_tag)
        if self._keep_alive:
            self._keep_alive.replied(step, self._replied)
        elif step == "RECORD" and reply.status == 200 and self._receiver.keep_alive:
            self._keep_alive = KeepAlive(self._replied, self._receiver.polled, self._receiver.wire)
            self._outages = self._receiver.outages

        if self._pairing.secret and not self._connection.encrypted:
            self._connection.secure(*(derive(self._pairing.secret, "Control-Salt", f"Control-{side}-Encryption-Key")
                                      for side in ("Write", "Read")))

    def _step(self, method, uri, request):
        if method == "POST" and uri in ("/pair-setup", "/pair-verify"):
            return f"{uri[1:]} M{tlv8.decode(request.body)[tlv8.STATE][0]}"
        if method == "SETUP":
            return f"SETUP stage {2 if self._session else 1}"
        return f"{method} {uri}" if uri.startswith("/") else method

    def _answer(self, step, uri, request):
        if step == "GET /info":
            return Reply(body=self._receiver.info())
        if not self._connection.encrypted:
            require(request.headers.get("Content-Type") == "application/octet-stream", f"{step} before pairing")
            kind = request.headers.get("X-Apple-HKP")
            require(kind in ("3", "4") and "DACP-ID" not in request.headers, f"{step}: {request.headers}")
            if step == "POST /pair-pin-start":
                return self._pairing.show_code()
            return _PAIRING[step](self._pairing, tlv8.decode(request.body), kind)
        if step == "SETUP stage 1":
            self._session = Session(self._receiver, self._pairing.secret, self._sender)
            self._receiver.sessions.append(self._session)
        require(self._session, f"{step} before SETUP")
        self._session.check_sender(request, uri)
        return _SESSION[step](self._session, request)
