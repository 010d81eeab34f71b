import contextlib
import ctypes
import os
import pathlib
import shutil
import subprocess
import tempfile

from .process import Process
from .wire import Wire

ROOT = pathlib.Path(__file__).resolve().parents[2]
BUILD = pathlib.Path(os.environ.get("LARKMOOR_BUILD", ROOT / "build/release"))

_CLONE_FS = 0x00000200
_CLONE_NEWNS = 0x00020000
_CLONE_NEWNET = 0x40000000
_libc = ctypes.CDLL(None, use_errno=True)


def _checked(status):
    if status != 0:
        raise OSError(ctypes.get_errno(), os.strerror(ctypes.get_errno()))


@contextlib.contextmanager
def _returning_to(namespace):
    """Puts the calling thread back into its present namespace of that kind afterwards."""
    folder = os.getcwd()
    with open(f"/proc/thread-self/ns/{namespace}") as original:
        try:
            yield
        finally:
            # A thread cannot change mounts while it shares its root with threads that it has started.
            _checked(_libc.unshare(_CLONE_FS))
            _checked(_libc.setns(original.fileno(), 0))
            os.chdir(folder)


class Sandbox(contextlib.ExitStack):
    """A temporary home with its own processes, all ended on exit.

    When `private`, the calling thread, and every thread and process it starts, also gets a network
    of its own (loopback only) and a /run without anything but the files to `keep`. Daemons add what their
    clients need to `env`.
    """

    def __init__(self, private=True, keep=()):
        super().__init__()
        # A short path: Unix socket addresses hold 108 bytes.
        self.root = pathlib.Path(tempfile.mkdtemp(prefix="larkmoor-", dir="/tmp"))
        self.home = self.folder("home")
        self.logs = self.folder("logs")
        self.runtime = self.folder("run")
        self.env = {
            "PATH": "/usr/sbin:/usr/bin:/sbin:/bin",
            "LANG": "C.UTF-8",
            "HOME": str(self.home),
            "XDG_RUNTIME_DIR": str(self.runtime),
            **{name: value for name, value in os.environ.items() if name.endswith("SAN_OPTIONS")},
        }
        self._hosts = 0
        self._default_applications = {}
        if private:
            self._isolate(keep)

    def _isolate(self, keep):
        self.enter_context(_returning_to("net"))
        self.enter_context(_returning_to("mnt"))
        _checked(_libc.unshare(_CLONE_NEWNET | _CLONE_NEWNS))
        self.run("mount", "--make-rprivate", "/")
        os.makedirs("/tmp/.X11-unix", mode=0o1777, exist_ok=True)
        kept = {pathlib.Path(path): os.open(path, os.O_PATH) for path in keep if os.path.exists(path)}
        # The X servers of all sandboxes have the same number, so they would compile their keymaps into one file.
        for folder in filter(os.path.isdir, ("/run", "/tmp/.X11-unix", "/var/lib/xkb")):
            self.run("mount", "-t", "tmpfs", "tmpfs", folder)
        for path, handle in kept.items():
            if not path.exists():
                path.parent.mkdir(parents=True, exist_ok=True)
                path.touch()
                self.run("mount", "--no-canonicalize", "--bind", f"/proc/self/fd/{handle}", path, pass_fds=[handle])
            os.close(handle)
        self.run("ip", "link", "set", "lo", "up")

    def folder(self, name):
        path = self.root / name
        path.mkdir(mode=0o700, parents=True, exist_ok=True)
        return path

    def set_default_application(self, name, program, argument, types):
        """Gives `program` a desktop entry in the home's data folder and names it in the home's mimeapps.list as the
        default for each of the MIME `types`, as a desktop's settings do for the person's own choice. The `argument`
        is the entry's field code for what it opens, such as %u for an address."""
        applications = self.home / ".local/share/applications"
        applications.mkdir(parents=True, exist_ok=True)
        # The opener splits the command line at blanks, and takes no quotes.
        assert " " not in str(program), program
        (applications / f"{name}.desktop").write_text(
            f"[Desktop Entry]\nType=Application\nName={name}\nExec={program} {argument}\nMimeType={';'.join(types)};\n")
        self._default_applications.update(dict.fromkeys(types, f"{name}.desktop"))
        (self.home / ".config").mkdir(exist_ok=True)
        defaults = "".join(f"{kind}={entry}\n" for kind, entry in self._default_applications.items())
        (self.home / ".config/mimeapps.list").write_text(f"[Default Applications]\n{defaults}")

    def set_browser(self, program):
        """Makes `program`, given an address, the person's web browser: the desktop's default for web addresses, which
        a real browser installed beside it does not displace, and $BROWSER, which is all that the opener reads in a
        session without a display."""
        self.set_default_application("browser", program, "%u", ["x-scheme-handler/http", "x-scheme-handler/https"])
        self.env["BROWSER"] = str(program)

    def start(self, *args, name=None, env=None, **options):
        """Starts a program that runs until it is stopped or the sandbox ends."""
        name = name or pathlib.Path(args[0]).name
        log_path = self.logs / f"{len(list(self.logs.iterdir())):02}-{name}.log"
        process = Process(args, log_path, env={**self.env, **(env or {})}, **options)
        self.callback(process.stop)
        return process

    def run(self, *args, env=None, check=True, text=True, timeout=60, **options):
        """Runs a program to its end and returns what it printed."""
        result = subprocess.run([str(arg) for arg in args], env={**self.env, **(env or {})},
                                capture_output=True, text=text, timeout=timeout, **options)
        if check and result.returncode != 0:
            raise RuntimeError(f"{result.args} ended with {result.returncode}:\n{result.stdout}\n{result.stderr}")
        return result

    def run_gtest(self, program, pattern="*", env=None, timeout=170):
        """Runs the matching cases of a GoogleTest program; fails unless there are some and all pass."""
        process = self.start(BUILD / "tools" / program, f"--gtest_filter={pattern}", env=env)
        assert process.wait(timeout) == 0, process.log
        assert "[       OK ]" in process.log, f"no test of {program} matches {pattern}"

    def add_host(self, wire=False):
        """Another machine, on a link of its own; with `wire`, one that the test can impair (`Host.wire`)."""
        self._hosts += 1
        return Host(self, self._hosts, wire)

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Host:
    """A network namespace at `address` on `interface`; the sandbox is `gateway` on its own `link`, which runs through
    `wire` when it has one."""

    def __init__(self, sandbox, number, wire=False):
        self.name = f"host{number}"
        self.link, self.interface = f"veth{number}", "eth0"
        self.gateway, self.address = f"10.77.{number}.1", f"10.77.{number}.2"
        sandbox.run("ip", "netns", "add", self.name)
        self.wire = None
        if wire:
            self.wire = Wire(sandbox, f"wire{number}", self.link, self.interface, self.name)
        else:
            sandbox.run("ip", "link", "add", self.link, "type", "veth", "peer", "name", self.interface,
                        "netns", self.name)
        sandbox.run("ip", "-batch", "-", input=f"""\
            address add {self.gateway}/24 dev {self.link}
            link set {self.link} up""")
        sandbox.run("ip", "-netns", self.name, "-batch", "-", input=f"""\
            link set lo up
            address add {self.address}/24 dev {self.interface}
            link set {self.interface} up
            route add default via {self.gateway}""")

    @contextlib.contextmanager
    def entered(self):
        """Sockets, threads and processes made inside this block belong to the host."""
        with _returning_to("net"), open(f"/run/netns/{self.name}") as namespace:
            _checked(_libc.setns(namespace.fileno(), _CLONE_NEWNET))
            yield
