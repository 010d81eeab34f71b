"""Sleep, the network path and the volume keys, from logind's bus, the kernel and an X server."""

import pytest

from harness import wait_for
from harness.driver import Driver
from harness.logind import Logind

DELAYED = [("sleep", "delay")]


def test_sleep_waits_until_we_are_ready(sandbox, system_bus):
    observer = Driver(sandbox, "observer_driver")
    observer.do("start-power", "start-power")
    observer.process.wait_for_log("sleep will not wait for us")
    logind = Logind(sandbox, system_bus)
    for _ in range(2):
        wait_for(lambda: logind.inhibitors == DELAYED, "the delay lock")
        observer.do("ready-for-sleep")  # late for the last sleep, so not meant for the next
        logind.prepare_for_sleep(True)
        observer.wait_until("power", "sleep")
        assert logind.inhibitors == DELAYED
        observer.do("ready-for-sleep")
        wait_for(lambda: not logind.inhibitors, "the lock to be released")
        logind.prepare_for_sleep(False)
        observer.wait_until("power", "wake")
    assert observer.said("power ") == ["sleep", "wake"] * 2

    wait_for(lambda: logind.inhibitors == DELAYED, "the delay lock")
    observer.do("stop-power")
    wait_for(lambda: not logind.inhibitors, "the lock to be released")


def test_the_network_path_follows_the_default_routes(sandbox):
    wifi, cable = sandbox.add_host(), sandbox.add_host()
    observer = Driver(sandbox, "observer_driver")
    observer.do("start-network")
    expected = []

    def expect(path):
        expected.append(path)
        wait_for(lambda: observer.said("path ") == expected, f"the paths {expected}")

    expect("none")
    sandbox.run("ip", "route", "add", "default", "via", cable.address, "metric", 1)
    expect(f"{cable.link} {cable.address}")
    sandbox.add_host()  # a link that leads nowhere is no change
    sandbox.run("ip", "route", "add", "default", "via", wifi.address, "metric", 2)
    expect(f"{wifi.link} {cable.link} {wifi.address} {cable.address}")
    sandbox.run("ip", "-netns", cable.name, "link", "set", cable.interface, "down")
    expect(f"{wifi.link} {wifi.address}")
    sandbox.run("ip", "link", "set", wifi.link, "down")
    expect("none")
    sandbox.run("ip", "-netns", cable.name, "link", "set", cable.interface, "up")
    expect(f"{cable.link} {cable.address}")

    observer.do("stop-network")
    sandbox.run("ip", "-6", "route", "add", "default", "nexthop", "via", "fe80::1", "dev", cable.link,
                "nexthop", "via", "fe80::2", "dev", cable.link)
    observer.do("start-network")
    expect(f"{cable.link} {cable.address} fe80::1 fe80::2")


def test_volume_keys_are_taken_with_exactly_the_chosen_modifier(sandbox, display):
    observer = Driver(sandbox, "observer_driver")
    observer.do("start-keys commandShift")
    sandbox.run("xdotool", "key", "XF86AudioMute", "super+XF86AudioMute", "super+shift+alt+XF86AudioMute",
                "super+shift+XF86AudioRaiseVolume", "Num_Lock", "Caps_Lock", "super+shift+XF86AudioLowerVolume")
    observer.wait_until("key", "Volume Down")
    assert observer.ask("keys", "claimed ") == "2, last ⇧⌘ Volume Down"
    assert observer.ask("keys", "seen ") == "5", "presses with other modifiers are seen, and left to the desktop"

    observer.do("modifier controlOption")
    sandbox.run("xdotool", "key", "super+shift+XF86AudioRaiseVolume", "ctrl+alt+XF86AudioMute")
    observer.wait_until("key", "Mute")
    assert observer.ask("keys", "seen ") == "7"
    sandbox.run("xdotool", "keydown", "ctrl+alt+XF86AudioRaiseVolume")
    observer.wait_until("key", "Volume Up again")
    assert observer.said("key ")[:4] == ["Volume Up", "Volume Down", "Mute", "Volume Up"]
    assert observer.ask("keys", "claimed ") == "4, last ⌃⌥ Volume Up"
    assert observer.ask("keys", "seen ") == "8", "a held key is one press"


def test_volume_keys_are_unavailable_while_taken_and_once_the_server_has_gone(sandbox, display):
    first, second = Driver(sandbox, "observer_driver"), Driver(sandbox, "observer_driver")

    def state_after(command):
        second.do(command)
        return second.ask("keys", "shortcut ")

    first.do("start-keys control")
    assert state_after("start-keys control") == "unavailable"
    assert state_after("modifier commandControl") == "armed"
    first.do("stop-keys")
    assert first.ask("keys", "shortcut ") == "off"
    wait_for(lambda: state_after("modifier control") == "armed", "the keys to be given back")
    display.process.stop()
    wait_for(lambda: second.ask("keys", "shortcut ") == "unavailable", "the loss to be noticed")


@pytest.mark.parametrize("env", [{"DISPLAY": ""}, {"WAYLAND_DISPLAY": "wayland-0"}])
def test_without_x11_or_a_system_bus_nothing_breaks(sandbox, display, env):
    observer = Driver(sandbox, "observer_driver", env=env)
    observer.do("start-power", "ready-for-sleep", "stop-power", "start-keys control")
    assert observer.ask("keys", "shortcut ") == "unavailable"
