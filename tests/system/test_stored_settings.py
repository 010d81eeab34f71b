"""The settings file of the real application on a disk that is full, read-only or holds something damaged."""

import json
import os
import re

import pytest

PAGE = 4096
# Reading a file of mode 000 takes a privilege that the tests' user may have and an ordinary user lacks.
UNPRIVILEGED = ("setpriv", "--bounding-set=-dac_override,-dac_read_search")


def small_disk(sandbox, folder, kib=64):
    folder.mkdir(parents=True, exist_ok=True)
    sandbox.run("mount", "-t", "tmpfs", "-o", f"size={kib}k", "tmpfs", folder)


def fill(folder, leaving):
    """Fills the disk that holds the folder, then frees `leaving` bytes of it."""
    handle = os.open(folder / "filler", os.O_WRONLY | os.O_CREAT)
    try:
        while os.write(handle, bytes(PAGE)) == PAGE:
            pass
    except OSError:
        pass
    os.ftruncate(handle, os.fstat(handle).st_size // PAGE * PAGE - leaving)
    os.close(handle)
    disk = os.statvfs(folder)
    assert disk.f_bavail * disk.f_frsize == leaving


@pytest.mark.parametrize("free", [0, PAGE], ids=["full", "one page free"])
def test_a_change_that_does_not_fit_on_the_disk_leaves_the_file_whole_and_is_told(household, free):
    settings = household.settings_file
    small_disk(household.sandbox, settings.parent)
    household.skip_first_run()
    settings.write_text(json.dumps({"settings.schemaVersion": 1, "settings.hasCompletedOnboarding": True,
                                    "settings.deviceDisplayName": "Study", "notes": "n" * 10_000}))
    before = settings.read_bytes()
    fill(settings.parent, free)
    app = household.launch()
    household.spotify.connect.state(name="Study")

    app.open_settings("Advanced")
    app.click("Verbose logging")
    app.find("Verbose logging", checked=True)
    app.process.wait_for_log("could not save the settings")
    told = re.compile(f"^Larkmoor couldn't save the settings \\(No space left on device\\).*{re.escape(str(settings))} "
                      "still holds")
    app.find(told)
    app.close_settings()
    app.open_popover()
    app.find(told)
    assert settings.read_bytes() == before
    assert sorted(entry.name for entry in settings.parent.iterdir()) == ["filler", "settings.json"]


def contents(path):
    """The bytes of a file, or those of each file of a folder by name."""
    return {entry.name: entry.read_bytes() for entry in path.iterdir()} if path.is_dir() else path.read_bytes()


def folder_in_its_place(path, _sandbox):
    path.mkdir()
    (path / "notes").write_text("mine")
    return path


def unreadable(path, _sandbox):
    path.write_text('{"settings.hasCompletedOnboarding": true}')
    path.chmod(0)
    return path.with_name("settings.json.damaged")


def damaged_in_a_read_only_folder(path, sandbox):
    path.write_text('{"settings.hasCompletedOnboarding": true, "settings.devi')
    sandbox.run("mount", "--bind", path.parent, path.parent)
    sandbox.run("mount", "-o", "remount,bind,ro", path.parent)
    return path


DAMAGED = {
    "empty": b"",
    "cut": b'{"settings.hasCompletedOnboarding": true, "settings.devi',
    "not JSON": b"hasCompletedOnboarding = true\n",
    "a list": b'[{"settings.hasCompletedOnboarding": true}]',
}


@pytest.mark.parametrize("prepare", [*DAMAGED.values(), folder_in_its_place, unreadable,
                                     damaged_in_a_read_only_folder],
                         ids=[*DAMAGED, "a folder", "mode 000", "a damaged file in a read-only folder"])
def test_settings_that_cannot_be_read_are_kept_and_the_user_is_told_where(household, prepare):
    path = household.settings_file
    path.parent.mkdir(parents=True)
    if isinstance(prepare, bytes):
        path.write_bytes(prepare)
        kept = path.with_name("settings.json.damaged")
    else:
        kept = prepare(path, household.sandbox)
    held = contents(path)
    app = household.launch(wrapper=UNPRIVILEGED)
    app.open_popover()

    app.find(re.compile(f"^Larkmoor couldn't read its settings .* kept at {re.escape(str(kept))}\\."))
    app.find("Welcome to Larkmoor")
    assert contents(kept) == held
