"""What is soaked. A subject has weighted `actions`, its `programs` by name and a count of `track_changes`.

Its `settle` brings it to one and the same state, and fails unless music comes out there. After
`REST_SECONDS` more its thread pools have let their idle threads go.
"""

import contextlib
import itertools
import threading
import time

from harness import wait_for
from harness.application import POPOVER
from peers.airplay import Speakers
from peers.airplay.alac import FRAME_BYTES
from peers.spotify.audio_files import FLAC, MP3_160, OGG_VORBIS_160, RATE

from stage import ListedEngine, application_stage, engine_stage

TRACK_SECONDS = (1, 3, 20)


class Remote:
    """What a phone and a bad network do to any subject."""

    def __init__(self, spotify, chance):
        self._spotify, self._phone, self._chance = spotify, spotify.connect, chance
        add = spotify.catalogue.add
        self._tracks = [add(seconds=seconds, formats=[codec], seed=0).uri
                        for codec in (OGG_VORBIS_160, MP3_160, FLAC) for seconds in TRACK_SECONDS for _ in range(10)]
        self._tracks += [add(formats=[]).uri for _ in range(3)]
        self._reference = add(seconds=60).uri
        self.actions = {
            self.skip: 20, self.go_back: 3, self.seek: 6, self.pause: 2, self.resume: 6, self.start_a_playlist: 4,
            self.hand_over: 2, self.move_away_and_back: 1, self.queue: 2, self.change_options: 2, self.set_volume: 2,
            self.drop_the_access_point: 0.5, self.drop_the_dealer: 0.3, self.drop_web_connections: 2}

    def skip(self):
        self._phone.command("skip_next")

    def go_back(self):
        self._phone.command("skip_prev")

    def seek(self):
        self._phone.seek(self._chance.randrange(1000 * self._chance.choice(TRACK_SECONDS)))

    def pause(self):
        self._phone.command("pause")

    def resume(self):
        self._phone.command("resume")

    def start_a_playlist(self):
        self._phone.play(self._chance.sample(self._tracks, 40))

    def hand_over(self):
        self._phone.transfer(self._chance.sample(self._tracks, 40), position_ms=self._chance.randrange(1000))

    def move_away_and_back(self):
        self._phone.move_away()
        self.hand_over()

    def queue(self):
        self._phone.command("add_to_queue", track={"uri": self._chance.choice(self._tracks)})

    def change_options(self):
        self._phone.command("set_options", shuffling_context=self._chance.random() < 0.5,
                            repeating_context=self._chance.random() < 0.5)

    def set_volume(self):
        self._phone.set_volume(self._chance.randrange(20_000, 65_536))

    def drop_the_access_point(self):
        self._spotify.access_point.drop_connections()

    def drop_the_dealer(self):
        connection = self._phone.listed()
        connection.drop()
        wait_for(lambda: connection.ended, "the dealer connection to end")

    def drop_web_connections(self):
        self._chance.choice((self._spotify.cdn, self._spotify.web_api)).server.drop_connections()

    def play_the_reference(self):
        assert self._phone.transfer([self._reference])
        self._phone.state(track=self._reference, playing=True)


class EngineSubject:
    """The engine alone, with the soak in the application's place: it is driven much harder than a person could."""

    REST_SECONDS = 11

    def __init__(self, sandbox, spotify, speakers, chance):
        self._chance = chance
        self._remote = Remote(spotify, chance)
        self._outputs = [[speakers.add()], speakers.add_home_theater(2)]
        self._engine = ListedEngine(sandbox, spotify)
        self._control = self._engine.control
        self._frames_taken = 0
        self._consume(self._engine.audio)
        self.programs = {"engine": self._engine.process.pid}
        self.actions = {
            **self._remote.actions, self.send_a_command: 12, self.switch_to_a_receiver: 2, self.switch_to_local: 2,
            self.drop_a_receiver: 1, self.replace_the_audio_consumer: 1, self.check_the_connection: 0.5}
        self._send("set_volume", volume=0.5)
        self.switch_to_a_receiver()
        self._remote.start_a_playlist()

    @property
    def track_changes(self):
        return sum(event["type"] == "player.track_changed" for event in self._control.history)

    def settle(self):
        self.switch_to_local()
        self._remote.play_the_reference()
        wanted = self._frames_taken + 6 * RATE
        wait_for(lambda: self._frames_taken > wanted, "music on the audio socket")

    def quit(self):
        self._send("shutdown")
        assert self._engine.process.wait(20) == 0

    def send_a_command(self):
        chance = self._chance
        name, payload = chance.choice((
            ("play", {}), ("pause", {}), ("next", {}), ("previous", {}),
            ("seek", {"position_ms": chance.randrange(3000)}),
            ("set_shuffle", {"enabled": chance.random() < 0.5}), ("set_repeat", {"enabled": chance.random() < 0.5})))
        self._send(name, **payload)

    def switch_to_a_receiver(self):
        leader, *members = self._chance.choice(self._outputs)
        self._send("select_output", kind="airplay", host=leader.address, members=[each.address for each in members])

    def switch_to_local(self):
        self._send("select_output", kind="local")

    def drop_a_receiver(self):
        self._chance.choice(self._chance.choice(self._outputs)).hang_up()

    def replace_the_audio_consumer(self):
        self._consume(self._engine.connect_audio())

    def check_the_connection(self):
        self._send("check_connection")

    def _send(self, name, **payload):
        reply = self._control.command(name, **payload)
        assert reply["type"] == "engine.ack", (name, reply)

    def _consume(self, audio):
        """Takes the audio at twice its speed, until the engine hangs up."""

        def consume():
            with contextlib.suppress(EOFError, OSError):
                while True:
                    frames = len(audio.receive().pcm) // FRAME_BYTES
                    self._frames_taken += frames
                    time.sleep(frames / RATE / 2)

        audio.socket.settimeout(None)
        threading.Thread(target=consume, daemon=True).start()


class ApplicationSubject:
    """Both programs on a desktop, with the outputs picked in the popover."""

    REST_SECONDS = 32

    def __init__(self, household, chance):
        self._household, self._chance = household, chance
        self._remote = Remote(household.spotify, chance)
        self._receiver = household.add_receiver("Den")
        self._app = household.launch_signed_in()
        [engine] = self._app.engines
        self.programs = {"engine": engine, "application": self._app.process.pid}
        self.actions = {**self._remote.actions, self.switch_output: 3, self.drop_the_receiver: 0.5,
                        self.toggle_the_popover: 2, self.visit_the_settings: 0.5}
        # What is loaded once, on first use, is no growth.
        self.visit_the_settings()
        self._app.pick_output("Den")
        self._remote.start_a_playlist()

    @property
    def track_changes(self):
        tracks = [state.track for state in self._household.spotify.connect.states if state.playing]
        return sum(last != following for last, following in itertools.pairwise(tracks))

    def settle(self):
        assert self._app.engines == [self.programs["engine"]], "the engine was restarted"
        self._app.pick_output("Speakers")
        self._app.wait_for_output("Speakers")
        self._app.close_popover()
        self._remote.play_the_reference()
        recording = self._household.sound.record("speakers")
        wait_for(lambda: len(recording.sound) > 3 * RATE * FRAME_BYTES, "music on the speakers")
        recording.process.stop()

    def switch_output(self):
        self._app.pick_output(self._chance.choice(("Speakers", "Big Headphones", "Den")))

    def drop_the_receiver(self):
        self._receiver.hang_up()

    def toggle_the_popover(self):
        self._app.close_popover() if self._app.window(POPOVER) else self._app.open_popover()

    def visit_the_settings(self):
        for tab in ("General", "Output", "Spotify", "Advanced", "About"):
            self._app.open_settings(tab)
        self._app.close_settings()


@contextlib.contextmanager
def _engine(chance):
    with engine_stage() as (sandbox, spotify):
        speakers = Speakers(sandbox)
        subject = EngineSubject(sandbox, spotify, speakers, chance)
        yield subject
        subject.quit()
        assert not speakers.violations, "\n".join(speakers.violations)


@contextlib.contextmanager
def _application(chance):
    with application_stage() as household:
        yield ApplicationSubject(household, chance)


SUBJECTS = {"engine": _engine, "application": _application}
