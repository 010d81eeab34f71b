"""Connects to a new stand-in receiver again and again, each time from a new engine, and counts the connects whose
clock did not lock. With --busy, the engine shares one processor with that many busy loops, as on a machine that
runs other work: a thread that is woken then often waits for its turn, and datagrams that came one after the other
may be read the other way round. With --wire, each receiver is behind a wire of the harness."""

import argparse
import os
import statistics
import subprocess
import sys
import time

from harness import Sandbox
from harness.engine import Engine
from peers.airplay import Speakers


def connect_once(busy_cpu, wire):
    """The reason of a failure, or None, and how long the connect took in seconds; a failure's logs are kept."""
    with Sandbox() as box:
        launcher = ("taskset", "-c", str(busy_cpu)) if busy_cpu is not None else ()
        control = Engine(box, session=False, launcher=launcher).connect()
        receiver = Speakers(box).add(wire=wire)
        started = time.monotonic()
        reply = control.command("select_output", kind="airplay", host=receiver.address, name="Den")
        took = time.monotonic() - started
        reason = None
        if reply["type"] != "engine.ack":
            reason = control.expect("output.failed", kind="airplay", name="Den")["reason"]
        control.close()
    if reason is None:
        box.remove()
    return reason, took, box.root


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--connects", type=int, default=100)
    parser.add_argument("--busy", type=int, default=0, metavar="LOOPS",
                        help="busy loops on the engine's processor (the last one)")
    parser.add_argument("--wire", action="store_true",
                        help="each receiver behind a wire of the harness")
    arguments = parser.parse_args()

    cpu = max(os.sched_getaffinity(0)) if arguments.busy else None
    loops = [subprocess.Popen(["taskset", "-c", str(cpu), sys.executable, "-c", "while True: pass"])
             for _ in range(arguments.busy)]
    failures, times = [], []
    try:
        for number in range(1, arguments.connects + 1):
            reason, took, logs = connect_once(cpu, arguments.wire)
            times.append(took)
            if reason:
                failures.append(reason)
                print(f"connect {number}: {reason} (logs in {logs})", flush=True)
    finally:
        for loop in loops:
            loop.kill()
            loop.wait()
    print(f"{len(failures)} failures in {arguments.connects} connects; connect took {statistics.median(times):.3f} s "
          f"median, {max(times):.3f} s at most")
    return int(bool(failures))


if __name__ == "__main__":
    sys.exit(main())
