"""Each run of the demo keeps what it saves in a folder of its own."""

import datetime


def new_run_folder(base):
    """Makes a folder under `base` named after the time of day in UTC, to the microsecond, so that names sort in the
    order the runs began. Making it is what claims the name: a run that finds it taken reads the clock again."""
    base.mkdir(parents=True, exist_ok=True)
    while True:
        folder = base / datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d_%H-%M-%S.%fZ")
        try:
            folder.mkdir()
            return folder
        except FileExistsError:
            continue
