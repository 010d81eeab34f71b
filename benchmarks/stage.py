"""The surroundings of a measurement."""

import contextlib

from harness import Sandbox
from harness.engine import Engine
from harness.household import Household
from peers.spotify import SpotifyService


@contextlib.contextmanager
def sandboxed():
    """A sandbox whose folder stays, for its logs, when something fails."""
    sandbox = Sandbox()
    try:
        with sandbox:
            yield sandbox
    except Exception as error:
        error.add_note(f"The logs are in {sandbox.logs}")
        raise
    sandbox.remove()


@contextlib.contextmanager
def engine_stage():
    """A sandbox and the stand-in service."""
    with sandboxed() as sandbox, SpotifyService(sandbox.folder("spotify")) as spotify:
        sandbox.env.update(spotify.env)
        sandbox.set_browser(spotify.accounts.browser)
        yield sandbox, spotify
        assert not spotify.violations, "\n".join(spotify.violations)


@contextlib.contextmanager
def application_stage(**options):
    """A household whose application, once launched, has to end cleanly. `options` are those of `Household`."""
    with sandboxed() as sandbox:
        household = Household(sandbox, **options)
        yield household
        assert household.app.stop() == 0
        assert not household.violations, "\n".join(household.violations)


def start_engine(sandbox):
    """An engine that logs no more than it does for a user."""
    return Engine(sandbox, env={"CORVANE_LOG": "info"})


class ListedEngine:
    """A signed-in engine that Spotify lists, with the application's ends of its sockets."""

    def __init__(self, sandbox, spotify):
        spotify.accounts.store_credentials(sandbox.folder("cache"))
        engine = start_engine(sandbox)
        self.process, self.connect_audio = engine.process, engine.connect_audio
        self.control, self.audio = engine.connect(), engine.connect_audio()
        spotify.connect.listed()
