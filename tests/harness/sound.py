"""A sound server whose outputs are null sinks, and recordings of what they play."""

import array

from .waiting import wait_for


class SoundServer:
    """PulseAudio with one 16-bit stereo sink at 44,100 Hz for each of `sinks` (name: description).

    The first sink is the system's default. Streams of a removed sink move there unless they forbid it.
    """

    def __init__(self, sandbox, sinks, flat_volumes=False):
        self._sandbox = sandbox
        self._sinks = dict(sinks)
        self._socket = sandbox.runtime / "pulse-socket"
        self._config = sandbox.root / "pulse-daemon.conf"
        self._config.write_text(f"flat-volumes = {'yes' if flat_volumes else 'no'}\n")
        sandbox.env["PULSE_SERVER"] = f"unix:{self._socket}"
        self.start()

    def start(self):
        modules = [f"module-null-sink {self._sink_arguments(*sink)}" for sink in self._sinks.items()]
        modules.append(f"module-native-protocol-unix socket={self._socket} auth-anonymous=1")
        self.process = self._sandbox.start(
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no", "--disable-shm",
            "--realtime=no", "--high-priority=no", "--log-target=stderr", *(f"--load={module}" for module in modules),
            env={"PULSE_CONFIG": str(self._config)})
        wait_for(lambda: self._sandbox.run("pactl", "info", check=False).returncode == 0, "the sound server")

    def stop(self):
        self.process.stop()

    def pactl(self, *args):
        return self._sandbox.run("pactl", *args).stdout

    def add_sink(self, name, description):
        self.pactl("load-module", "module-null-sink", self._sink_arguments(name, description))

    def remove_sink(self, name):
        modules = self.pactl("list", "short", "modules").splitlines()
        self.pactl("unload-module", next(line.split()[0] for line in modules if f"sink_name={name} " in line))

    def record(self, sink):
        return Recording(self._sandbox, sink)

    @staticmethod
    def _sink_arguments(name, description):
        # A sink that rewinds takes back samples that its monitor has already passed on.
        return (f"sink_name={name} format=s16le rate=44100 channels=2 norewinds=1 "
                f"sink_properties='device.description=\"{description}\"'")


class Recording:
    """Everything a sink plays from now on, silence included, as 16-bit stereo frames."""

    def __init__(self, sandbox, sink):
        self.path = sandbox.root / f"{sink}-{len(list(sandbox.root.glob('*.pcm')))}.pcm"
        with open(self.path, "wb") as output:
            self.process = sandbox.start("parec", f"--device={sink}.monitor", "--raw", "--format=s16le", "--rate=44100",
                                         "--channels=2", "--latency-msec=50", name=f"parec-{sink}", stdout=output)
        wait_for(lambda: self.path.stat().st_size, f"the monitor of {sink}")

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
