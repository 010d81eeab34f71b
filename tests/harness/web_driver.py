import itertools
import json
import subprocess
import threading

from .sandbox import BUILD
from .waiting import wait_for


class CallFailed(Exception):
    pass


class WebDriver:
    """Calls one session in web_driver or session_driver, whose clock stands still unless told otherwise."""

    def __init__(self, sandbox, env=None, program="web_driver"):
        self.process = sandbox.start(BUILD / "tools" / program, env=env,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.events = []
        self._outcomes = {}
        self._numbers = itertools.count()
        threading.Thread(target=self._read, daemon=True).start()

    def begin(self, op, **arguments):
        number = next(self._numbers)
        self.process.stdin.write(json.dumps({"id": number, "op": op, **arguments}).encode() + b"\n")
        self.process.stdin.flush()
        return number

    def finish(self, number):
        """The value of a call that was begun; raises CallFailed with its error's text."""
        outcome = wait_for(lambda: self._outcomes.get(number), f"the outcome of call {number}", timeout=60)
        if "error" in outcome:
            raise CallFailed(outcome["error"])
        return outcome["ok"]

    def has_finished(self, number):
        return number in self._outcomes

    def call(self, op, **arguments):
        return self.finish(self.begin(op, **arguments))

    def wait_for_timer(self, seconds):
        wait_for(lambda: self.call("has_timer", seconds=seconds), f"a wait of {seconds} s")

    def wait_out(self, seconds):
        """Lets a wait of exactly that length begin, and pass."""
        self.wait_for_timer(seconds)
        self.call("advance", seconds=seconds)

    def quit(self):
        self.process.stdin.close()
        return self.process.wait(30)

    def _read(self):
        for line in map(json.loads, self.process.stdout):
            if "event" in line:
                self.events.append(line["event"])
            else:
                self._outcomes[line["id"]] = line
