"""Finding receivers and their addresses through real Avahi daemons, each host with its own."""

import socket

from harness.driver import Driver
from harness.mdns import Avahi

LEADER = {"igl": "1", "gid": "cinema"}
MEMBER = {"igl": "0", "gid": "cinema"}


def listen(sandbox, host, port):
    with host.entered():
        sandbox.enter_context(socket.create_server(("", port)))


def test_a_group_on_two_links_is_one_receiver_whose_dead_member_is_left_out(sandbox, avahi):
    near, far = sandbox.add_host(), sandbox.add_host()
    near_mdns, far_mdns = Avahi(sandbox, host=near), Avahi(sandbox, host=far)
    # The leader is our own, so it is seen on every interface.
    leader = avahi.publish("Cinema", 7000, LEADER)
    for mdns, host, name in [(far_mdns, far, "Left"), (near_mdns, near, "Right")]:
        mdns.publish(name, 7000, MEMBER)
        listen(sandbox, host, 7000)
    browser = Driver(sandbox, "discovery_driver")
    browser.process.wait_for_log("browse results changed: 3")
    browser.wait_until("receivers", "[Cinema]")
    assert browser.ask("members Cinema", "members ") == f"[{far.address}, {near.address}]"

    sandbox.run("ip", "-netns", far.name, "route", "add", "blackhole", f"{far.gateway}/32")
    assert browser.ask("members Cinema", "members ") == f"[{near.address}]"
    assert "resolve budget spent; ending the attempt" in browser.process.log

    sandbox.run("ip", "link", "delete", far.link)
    browser.process.wait_for_log(r"(?s)changed: 3.*changed: 2")
    browser.wait_until("receivers", "[Cinema]")
    leader.stop()
    browser.wait_until("receivers", "[Right]")


def test_a_changed_txt_record_refolds_the_list(sandbox, avahi):
    host = sandbox.add_host()
    remote = Avahi(sandbox, host=host)
    remote.publish("Room 10", txt=LEADER)
    room = remote.publish("Room 9", txt={"igl": "1", "gid": "own"})
    browser = Driver(sandbox, "discovery_driver")
    browser.wait_until("receivers", "[Room 9, Room 10]")
    room.update(MEMBER)
    browser.wait_until("receivers", "[Room 10]")
    assert "browse results changed: 1" not in browser.process.log.split("browse results changed: 2", 1)[1]
    room.update({})
    browser.wait_until("receivers", "[Room 9, Room 10]")


def test_only_this_machines_policy_counts_as_denied(sandbox, avahi):
    host = sandbox.add_host()
    Avahi(sandbox, host=host).publish("Kitchen")
    browser = Driver(sandbox, "discovery_driver")
    browser.wait_until("receivers", "[Kitchen]")
    assert browser.ask("resolve Kitchen", "host ") == "unreachable"
    listen(sandbox, host, 7000)
    assert browser.ask("resolve Kitchen", "host ") == host.address

    sandbox.run("ip", "xfrm", "policy", "add", "dst", host.address, "proto", "tcp", "dir", "out", "action", "block")
    assert browser.ask("resolve Kitchen", "host ") == "denied"
    sandbox.run("ip", "route", "add", "prohibit", host.address)
    assert browser.ask("resolve Kitchen", "host ") == "unreachable"


def test_the_daemon_may_be_absent_and_may_restart(sandbox, system_bus):
    Avahi(sandbox, host=sandbox.add_host()).publish("Kitchen")
    browser = Driver(sandbox, "discovery_driver")
    browser.process.wait_for_log("browser waiting")
    local = Avahi(sandbox, system_bus)
    browser.wait_until("receivers", "[Kitchen]")
    local.stop()
    browser.wait_until("receivers", "[]")
    local.start()
    browser.wait_until("receivers", "[Kitchen]")
