import time


def wait_for(condition, what, timeout=20.0, interval=0.01):
    """Returns the first true value of `condition()`; fails, naming `what`, when none comes in time."""
    deadline = time.monotonic() + timeout
    while True:
        if value := condition():
            return value
        if time.monotonic() > deadline:
            raise TimeoutError(f"waited {timeout} s for {what}")
        time.sleep(interval)
