"""Plays on through random commands, dropped connections and output switches, and checks that nothing piles up."""

import argparse
import collections
import random
import statistics
import sys
import time

import usage
from soak_subjects import SUBJECTS

CHECKPOINTS = 10

# How each is read, and how much it may grow: connection pools breathe, and so does the allocator.
RESOURCES = {"MB": (usage.resident_mb, 2.0), "threads": (usage.threads, 0), "descriptors": (usage.descriptors, 3)}


def soak(subject, changes, chance):
    """Returns the readings at every checkpoint, by program and resource."""
    readings, done = collections.defaultdict(list), collections.Counter()
    actions, weights = zip(*subject.actions.items())
    for checkpoint in range(1, CHECKPOINTS + 1):
        deadline = time.monotonic() + 60 + 5 * changes / CHECKPOINTS
        while subject.track_changes < changes * checkpoint / CHECKPOINTS:
            assert time.monotonic() < deadline, "the tracks have stopped changing"
            [action] = chance.choices(actions, weights)
            action()
            done[action.__name__.replace("_", " ")] += 1
            # Often none, so that commands also meet what the last has set off.
            time.sleep(chance.choice((0, 0.02, 0.2, 0.6)))
        subject.settle()
        time.sleep(subject.REST_SECONDS)
        for program, pid in subject.programs.items():
            for resource, (read, _) in RESOURCES.items():
                readings[program, resource].append(read(pid))
        latest = "; ".join(f"{program} " + ", ".join(f"{readings[program, each][-1]:.3g} {each}" for each in RESOURCES)
                           for program in subject.programs)
        print(f"{subject.track_changes:4} track changes: {latest}", flush=True)
    print("\n" + ", ".join(f"{name} {count}" for name, count in done.most_common()) + "\n")
    return readings


def report(readings):
    """Compares the last three checkpoints with the three after the first two, in which everything warms up."""
    all_level = True
    for (program, resource), values in readings.items():
        early, late = statistics.median(values[2:5]), statistics.median(values[-3:])
        level = late - early <= RESOURCES[resource][1]
        print(f"{program}: {early:.3g} to {late:.3g} {resource}: {'level' if level else 'GROWING'}")
        all_level &= level
    return all_level


def main():
    parser = argparse.ArgumentParser(prog="scripts/soak", description=__doc__)
    parser.add_argument("subject", nargs="?", choices=SUBJECTS, help="each in turn by default")
    parser.add_argument("--changes", type=int, default=500, help="track changes (default: %(default)s)")
    parser.add_argument("--seed", type=int, default=random.randrange(10**6), help="repeats a run's choices")
    options = parser.parse_args()

    all_level = True
    for name in [options.subject] if options.subject else SUBJECTS:
        print(f"\n{name}, seed {options.seed}\n", flush=True)
        chance = random.Random(options.seed)
        with SUBJECTS[name](chance) as subject:
            all_level &= report(soak(subject, options.changes, chance))
    return int(not all_level)


if __name__ == "__main__":
    sys.exit(main())
