"""A sound server whose outputs are null sinks, and recordings of what they play."""

import array
import contextlib
import os
import re
import signal
import socket
import threading
import time

from .desktop import Bus
from .waiting import wait_for

# The sound servers that desktops run: PulseAudio itself, or PipeWire with its PulseAudio-compatible server.
KINDS = ("pulseaudio", "pipewire")


def start_sound_server(sandbox, sinks, kind="pulseaudio", flat_volumes=False):
    """A server of that kind with one 16-bit stereo sink at 44,100 Hz for each of `sinks` (name: description).

    The first sink is the system's default. Streams of a removed sink move there unless they forbid it.
    Only PulseAudio has flat volumes.
    """
    if kind == "pipewire":
        assert not flat_volumes, "PipeWire has no flat volumes"
        return PipeWire(sandbox, sinks)
    return PulseAudio(sandbox, sinks, flat_volumes)


class _Server:
    """What both kinds offer: clients reach them through `PULSE_SERVER`, and `pactl` works on both."""

    def __init__(self, sandbox, sinks):
        self._sandbox = sandbox
        self._sinks = dict(sinks)
        self._socket = sandbox.runtime / "pulse-socket"
        sandbox.env["PULSE_SERVER"] = f"unix:{self._socket}"

    def pactl(self, *args):
        return self._sandbox.run("pactl", *args).stdout

    def add_sink(self, name, description):
        self.pactl("load-module", "module-null-sink", *self._sink_arguments(name, description))

    def remove_sink(self, name):
        modules = self.pactl("list", "short", "modules").splitlines()
        self.pactl("unload-module", next(line.split()[0] for line in modules if f"sink_name={name} " in line))

    def record(self, sink):
        return Recording(self._sandbox, sink)

    @contextlib.contextmanager
    def frozen(self):
        """Within the block the server answers nothing, as one that hangs."""
        pids = [process.pid for process in self._daemons()]
        for pid in pids:
            os.kill(pid, signal.SIGSTOP)
        try:
            yield
        finally:
            for pid in reversed(pids):
                os.kill(pid, signal.SIGCONT)

    def _wait_for_server(self):
        wait_for(lambda: self._sandbox.run("pactl", "info", check=False).returncode == 0, "the sound server")


class PulseAudio(_Server):
    kind = "pulseaudio"

    def __init__(self, sandbox, sinks, flat_volumes=False):
        super().__init__(sandbox, sinks)
        self._config = sandbox.root / "pulse-daemon.conf"
        self._config.write_text(f"flat-volumes = {'yes' if flat_volumes else 'no'}\n")
        self.start()

    def start(self):
        modules = [f"module-null-sink {' '.join(self._sink_arguments(*sink))}" for sink in self._sinks.items()]
        modules.append(f"module-native-protocol-unix socket={self._socket} auth-anonymous=1")
        self.process = self._sandbox.start(
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm",
            "--realtime=no", "--high-priority=no", "--log-target=stderr", *(f"--load={module}" for module in modules),
            env={"PULSE_CONFIG": str(self._config)})
        self._wait_for_server()

    def stop(self):
        self.process.stop()

    def _daemons(self):
        return [self.process]

    def kill_stream(self):
        """Ends the one playback stream as an administrator would."""
        [stream] = [line.split()[0] for line in self.pactl("list", "short", "sink-inputs").splitlines()]
        console_path = self._sandbox.runtime / "pulse-cli"
        if not console_path.exists():
            self.pactl("load-module", "module-cli-protocol-unix", f"socket={console_path}")
        with socket.socket(socket.AF_UNIX) as console:
            console.connect(str(console_path))
            console.sendall(f"kill-sink-input {stream}\n".encode())
            wait_for(lambda: not self.pactl("list", "short", "sink-inputs"), "the stream to end")

    @staticmethod
    def _sink_arguments(name, description):
        # A sink that rewinds takes back samples that its monitor has already passed on.
        return (f"sink_name={name}", "format=s16le", "rate=44100", "channels=2", "norewinds=1",
                f"sink_properties='device.description=\"{description}\"'")


class PipeWire(_Server):
    """PipeWire, WirePlumber and pipewire-pulse, with their settings and state kept in the sandbox.

    WirePlumber wants a session bus, and the folders in which logind keeps its state, empty as they may be.
    """

    kind = "pipewire"

    def __init__(self, sandbox, sinks):
        super().__init__(sandbox, sinks)
        if "DBUS_SESSION_BUS_ADDRESS" not in sandbox.env:
            Bus(sandbox, "session")
        for folder in ("seats", "sessions", "users", "machines"):
            os.makedirs(f"/run/systemd/{folder}", exist_ok=True)
        config = sandbox.folder("pipewire-config")
        # The graph may run at the rate of our sinks and streams, so that samples go through unchanged.
        self._drop_in(config, "pipewire", "context.properties = { default.clock.allowed-rates = [ 44100 48000 ] }")
        self._drop_in(config, "pipewire-pulse", f'pulse.properties = {{ server.address = [ "unix:{self._socket}" ] }}')
        self._env = {"XDG_CONFIG_HOME": str(config), "XDG_STATE_HOME": str(sandbox.folder("pipewire-state"))}
        self.processes = []
        self.start()

    def start(self):
        self.processes = [self._sandbox.start("pipewire", env=self._env)]
        wait_for(lambda: (self._sandbox.runtime / "pipewire-0").exists(), "PipeWire's socket")
        self.processes += [self._sandbox.start(name, env=self._env) for name in ("wireplumber", "pipewire-pulse")]
        self._wait_for_server()
        for sink in self._sinks.items():
            self.add_sink(*sink)
        first = next(iter(self._sinks))
        self.pactl("set-default-sink", first)
        # The session manager is the one who makes a sink the default: once it has, it is there.
        wait_for(lambda: f"Default Sink: {first}\n" in self.pactl("info"), "the session manager")

    def stop(self):
        for process in reversed(self.processes):
            process.stop()

    def _daemons(self):
        return self.processes

    def kill_stream(self):
        """Ends the one playback stream as an administrator would: pipewire-pulse has no command console."""
        [node] = re.findall(r'object\.id = "(\d+)"', self.pactl("list", "sink-inputs"))
        self._sandbox.run("pw-cli", "destroy", node)
        wait_for(lambda: not self.pactl("list", "short", "sink-inputs"), "the stream to end")

    @staticmethod
    def _drop_in(config, program, text):
        folder = config / "pipewire" / f"{program}.conf.d"
        folder.mkdir(parents=True, exist_ok=True)
        (folder / "sandbox.conf").write_text(text + "\n")

    @staticmethod
    def _sink_arguments(name, description):
        return (f"sink_name={name}", "format=s16le", "rate=44100", "channels=2",
                f'sink_properties={{ device.description="{description}" }}')


class Recording:
    """Everything a sink plays from now on, silence included, as 16-bit stereo frames."""

    def __init__(self, sandbox, sink):
        self.path = sandbox.root / f"{sink}-{len(list(sandbox.root.glob('*.pcm')))}.pcm"
        with open(self.path, "wb") as output:
            self.process = sandbox.start("parec", f"--device={sink}.monitor", "--raw", "--format=s16le", "--rate=44100",
                                         "--channels=2", "--latency-msec=50", name=f"parec-{sink}", stdout=output)
        wait_for(lambda: self.path.stat().st_size, f"the monitor of {sink}")
        # Each frame is written after it has played: the earliest that the first frame can have played.
        self._began = time.time()
        threading.Thread(target=self._keep_time, daemon=True).start()

    def _keep_time(self):
        while self.process.poll() is None:
            now, size = time.time(), self.path.stat().st_size
            self._began = min(self._began, now - size / 4 / 44100)
            time.sleep(0.05)

    def time_of(self, frame):
        """When that frame of `pcm` played, on the wall clock."""
        return self._began + frame / 44100

    @property
    def pcm(self):
        data = self.path.read_bytes()
        return data[:len(data) - len(data) % 4]

    @property
    def sound(self):
        """The recording without its silent frames."""
        frames = memoryview(self.pcm).cast("I")
        return array.array("I", filter(None, frames)).tobytes()

    def advance(self, seconds):
        """Returns once the sink has played that much more, be it silence."""
        target = self.path.stat().st_size + int(seconds * 44100) * 4
        wait_for(lambda: self.path.stat().st_size >= target, f"{seconds} s more in {self.path.name}", 20 + seconds)
