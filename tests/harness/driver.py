import re
import subprocess

from .sandbox import BUILD
from .waiting import wait_for


class Driver:
    """One of the programs in app/Tests/Drivers, which take commands and report line by line."""

    def __init__(self, sandbox, program, *args, **options):
        self.process = sandbox.start(BUILD / "tools" / program, *args, stdin=subprocess.PIPE, text=True, **options)
        sandbox.callback(self._finish)

    def said(self, prefix=""):
        """The rest of every line so far that begins with `prefix`."""
        return re.findall(f"(?m)^> {re.escape(prefix)}(.*)\n", self.process.log)

    def do(self, *commands):
        for command in commands:
            done = len(self.said("done "))
            print(command, file=self.process.stdin, flush=True)
            wait_for(lambda: len(self.said("done ")) > done, f"the driver to take {command!r}")

    def ask(self, command, prefix):
        """Gives a command and returns the rest of the next line that begins with `prefix`."""
        before = len(self.said(prefix))
        self.do(command)
        return wait_for(lambda: self.said(prefix)[before:], f"{prefix!r} after {command!r}")[0]

    def wait_until(self, subject, value):
        """Returns once the latest line about `subject` gives this value."""
        wait_for(lambda: self.said(subject + " ")[-1:] == [value], f"{subject} {value}")

    def _finish(self):
        """A regular exit is what lets the leak checker speak."""
        self.process.stdin.close()
        assert self.process.wait(30) == 0, self.process.log
