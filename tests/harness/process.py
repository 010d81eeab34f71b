import contextlib
import os
import re
import signal
import subprocess

from .waiting import wait_for


class Process(subprocess.Popen):
    """A child in its own process group whose output goes to a log file unless told otherwise."""

    def __init__(self, args, log_path, **options):
        self.log_path = log_path
        with open(log_path, "ab") as log:
            options = {"stdin": subprocess.DEVNULL, "stdout": log, "stderr": log, **options}
            super().__init__([str(arg) for arg in args], start_new_session=True, **options)

    @property
    def log(self):
        return self.log_path.read_text(errors="replace")

    def wait_for_log(self, pattern, timeout=20.0):
        """Returns the first match of the regular expression in the log, once there is one."""
        return wait_for(lambda: re.search(pattern, self.log), f"{pattern!r} in {self.log_path.name}", timeout)

    def stop(self):
        """Ends the process and whatever it started."""
        if self.poll() is None:
            self.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.wait(3)
        with contextlib.suppress(ProcessLookupError):
            os.killpg(self.pid, signal.SIGKILL)
        self.wait()
