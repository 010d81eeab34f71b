"""Finding receivers and their addresses through real Avahi daemons, each host with its own."""

import re
import socket
import time

from harness.driver import Driver
from harness.mdns import Avahi

LEADER = {"igl": "1", "gid": "cinema"}
MEMBER = {"igl": "0", "gid": "cinema"}
CHOOSE = re.compile("Choose an output|^Choose (Another )?Output")
KITCHEN = re.compile("^Kitchen, ")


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


def test_a_receiver_is_reached_at_whichever_of_its_addresses_answers(sandbox, avahi):
    host = sandbox.add_host()
    other = host.address.replace(".2", ".3")
    sandbox.run("ip", "-netns", host.name, "address", "add", f"{other}/24", "dev", host.interface)
    Avahi(sandbox, host=host).publish("Kitchen", addresses=[host.address, other])
    listen(sandbox, host, 7000)
    browser = Driver(sandbox, "discovery_driver")
    browser.wait_until("receivers", "[Kitchen]")
    for dead, live in [(host.address, other), (other, host.address)]:
        # Sent to a card that nobody has, so never answered, as at an address that the receiver no longer holds.
        sandbox.run("ip", "neighbour", "replace", dead, "lladdr", "02:00:00:00:00:01", "dev", host.link)
        assert browser.ask("resolve Kitchen", "host ") == live
        sandbox.run("ip", "neighbour", "delete", dead, "dev", host.link)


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


def test_a_daemon_that_stops_answering_holds_up_no_choice_and_is_followed_once_it_answers(household):
    household.add_receiver("Kitchen")
    app = household.launch_signed_in()
    app.open_popover()
    app.click(CHOOSE)
    app.find(KITCHEN)
    household.avahi.pause()
    chosen = time.monotonic()
    app.click(KITCHEN)
    app.close_popover()
    app.open_popover()
    assert time.monotonic() - chosen < 3
    app.find(re.compile("^Kitchen could not be reached"), timeout=7 - (time.monotonic() - chosen))

    household.avahi.resume()
    app.pick_output("Kitchen")
    app.wait_for_output("Kitchen")

    household.avahi.pause()
    quitting = time.monotonic()
    assert app.stop() == 0 and time.monotonic() - quitting < 10
    household.avahi.resume()


def test_a_daemon_that_does_not_answer_holds_up_no_launch_and_is_followed_once_it_answers(household):
    household.add_receiver("Kitchen")
    household.skip_first_run()
    household.avahi.pause()
    app = household.launch()
    app.open_popover()
    app.click(CHOOSE)
    app.find(re.compile("^No receivers found"))

    household.avahi.resume()
    app.click(KITCHEN)
    app.wait_for_output("Kitchen")
