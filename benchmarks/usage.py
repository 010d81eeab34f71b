"""What a running process takes of the machine, as the kernel counts it."""

import ctypes
import os
import pathlib
import re
import time

_libc = ctypes.CDLL(None)


def cpu_seconds(pid):
    """User and system time of all its threads, those that have ended included."""
    clock = ctypes.c_int()
    if error := _libc.clock_getcpuclockid(pid, ctypes.byref(clock)):
        raise OSError(error, os.strerror(error))
    return time.clock_gettime(clock.value)


def core_shares(pids, seconds):
    """The percentage of one core that each takes over the next `seconds`."""
    before = [cpu_seconds(pid) for pid in pids]
    time.sleep(seconds)
    return [100 * (cpu_seconds(pid) - start) / seconds for pid, start in zip(pids, before)]


def _status(pid, field):
    return int(re.search(rf"(?m)^{field}:\s*(\d+)", pathlib.Path(f"/proc/{pid}/status").read_text())[1])


def resident_mb(pid):
    """In millions of bytes, the pages of shared libraries included."""
    return _status(pid, "VmRSS") * 1024 / 1e6


def threads(pid):
    return _status(pid, "Threads")


def descriptors(pid):
    return len(os.listdir(f"/proc/{pid}/fd"))
