"""Measures the release build against its targets and prints the table as Markdown."""

import argparse
import os
import sys

import application_rows
import engine_rows
from row import Row

MEASUREMENTS = {
    "decoding": engine_rows.decoding,
    "first-pcm": engine_rows.first_pcm,
    "seek": engine_rows.seek,
    "old-audio": application_rows.old_audio,
    "new-audio": application_rows.new_audio,
    "airplay": engine_rows.airplay,
    "context": engine_rows.context,
    "engine-start": engine_rows.engine_start,
    "launch": application_rows.launch,
    "footprint": application_rows.footprint,
}


def main():
    parser = argparse.ArgumentParser(prog="scripts/bench", description=__doc__)
    parser.add_argument("names", nargs="*", metavar="name", help=f"any of {', '.join(MEASUREMENTS)}; all by default")
    names = parser.parse_args().names or MEASUREMENTS
    if unknown := set(names) - set(MEASUREMENTS):
        parser.error(f"no measurement is called {unknown.pop()}")

    print(f"{os.cpu_count()} cores, load {os.getloadavg()[0]:.1f}\n\n{Row.HEAD}", flush=True)
    missed = False
    for name in names:
        for row in MEASUREMENTS[name]():
            print(row, flush=True)
            missed |= not row.met
    return int(missed)


if __name__ == "__main__":
    sys.exit(main())
