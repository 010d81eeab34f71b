import base64
import re

import pytest

from harness import Sandbox
from harness.desktop import Bus, Display
from harness.household import Household
from harness.keyring import Keyring
from harness.mdns import Avahi
from harness.sound import start_sound_server
from harness.web_driver import WebDriver
from peers.airplay import Speakers
from peers.spotify import SpotifyService

SANITIZER_REPORT = re.compile(r"(ERROR|WARNING): \w+Sanitizer|: runtime error: ")
# What the application's views say when one of them reads something that is not there, or is built wrong.
QML_WARNING = re.compile(r"\.qml:\d+(:\d+)?: ")


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item):
    """Adds the end of every log to the report of a failure."""
    report = (yield).get_result()
    if report.failed and hasattr(item, "sandbox"):
        item.failed = True
        for path in sorted(item.sandbox.logs.glob("*.log")):
            report.sections.append((str(path), "\n".join(path.read_text(errors="replace").splitlines()[-60:])))


@pytest.fixture(autouse=True)
def sandbox(request):
    """Every test has its own network, home and daemons. The folder stays when the test fails."""
    with Sandbox() as box:
        request.node.sandbox = box
        yield box
    for path in box.logs.glob("*.log"):
        log = path.read_text(errors="replace")
        if report := SANITIZER_REPORT.search(log) or QML_WARNING.search(log):
            start = log.rfind("\n", 0, report.start()) + 1
            pytest.fail(f"{path}:\n{log[start:][:8000]}")
    if not getattr(request.node, "failed", False):
        box.remove()


@pytest.fixture
def spotify(sandbox):
    """The stand-in service, which every program started afterwards uses. A violation fails the test."""
    with SpotifyService(sandbox.folder("spotify")) as service:
        sandbox.env.update(service.env)
        sandbox.set_browser(service.accounts.browser)
        yield service
    assert not service.violations, "\n".join(service.violations)


def ending_of(log):
    """What a program said last, for a failure after the test, when its sandbox is already gone."""
    return "\n".join(log.splitlines()[-40:])


def assert_keeps_secrets(log, spotify):
    """The stand-in's tokens, codes and signatures all say "secret"; its reusable credentials are bytes of any form."""
    credentials = spotify.reusable_credentials
    for form in "secret", "reusable", credentials.hex(), base64.b64encode(credentials).decode():
        assert form not in log, f"{form!r} in the log"


@pytest.fixture
def web(sandbox, spotify):
    """A signed-in session's web services. No token or signature may reach the log."""
    driver = WebDriver(sandbox)
    driver.call("sign_in", username=spotify.username, credentials=list(spotify.reusable_credentials))
    yield driver
    assert driver.quit() == 0, ending_of(driver.process.log)
    assert_keeps_secrets(driver.process.log, spotify)


@pytest.fixture
def core(sandbox, spotify):
    """A session that is not connected yet, with an empty folder as its `cache`. No secret may reach the log."""
    driver = WebDriver(sandbox, program="session_driver")
    driver.cache = sandbox.folder("cache")
    driver.call("new_session", cache=str(driver.cache))
    yield driver
    assert driver.process.returncode is not None or driver.quit() == 0, ending_of(driver.process.log)
    assert_keeps_secrets(driver.process.log, spotify)


@pytest.fixture
def speakers(sandbox):
    """Starts stand-in AirPlay receivers. A violation at any of them fails the test."""
    speakers = Speakers(sandbox)
    yield speakers
    assert not speakers.violations, "\n".join(speakers.violations)


@pytest.fixture
def keyring(sandbox, session_bus):
    return Keyring(sandbox, session_bus)


@pytest.fixture
def session_bus(sandbox):
    return Bus(sandbox, "session")


@pytest.fixture
def system_bus(sandbox):
    return Bus(sandbox, "system")


@pytest.fixture
def display(sandbox):
    return Display(sandbox)


@pytest.fixture
def avahi(sandbox, system_bus):
    return Avahi(sandbox, system_bus)


@pytest.fixture
def sound_server(sandbox, request):
    """Two outputs, of which "speakers" is the system's default, on PulseAudio unless parametrized with a kind."""
    kind = getattr(request, "param", "pulseaudio")
    return start_sound_server(sandbox, {"speakers": "Speakers", "headphones": "Big Headphones"}, kind)


def households(sandbox, **options):
    household = Household(sandbox, **options)
    yield household
    status = household.app and household.app.stop()
    assert not household.violations, "\n".join(household.violations)
    assert not status, f"the application ended with {status}"


@pytest.fixture
def household(sandbox, request):
    """A desktop with everything around it, ready to launch the application. A violation at a peer fails the test.

    Its sound server is PulseAudio unless the fixture is parametrized with another kind.
    """
    yield from households(sandbox, sound_server=getattr(request, "param", "pulseaudio"))


@pytest.fixture
def wayland_household(sandbox):
    """The same in a Wayland session, whose panel takes status notifier items."""
    yield from households(sandbox, session="wayland")


@pytest.fixture
def gnome_household(sandbox):
    """The same under GNOME Shell, whose panel takes status notifier items."""
    yield from households(sandbox, session="gnome")
