"""The person's Spotify phone, worked by typed commands."""

COMMANDS = """\
  play [1-3]      play the album on Larkmoor      pause, resume
  seek SECONDS    jump within the track           next, previous
  volume PERCENT  move the phone's slider         away   take playback back to the phone
  status          what the phone shows            quit   end the demo, as does Ctrl-C"""

_PLAIN = {"pause": "pause", "resume": "resume", "next": "skip_next", "previous": "skip_prev"}


class Phone:
    def __init__(self, spotify, album):
        self._spotify, self._connect, self._album = spotify, spotify.connect, album

    def obey(self, line):
        """Carries out one command and returns what to tell the person."""
        if not any(not each.ended for each in self._spotify.dealer.connections):
            return "Larkmoor is not under Devices. Click its icon, then Connect Spotify."
        match line.split():
            case ["play"]:
                done = self._connect.transfer(self._album)
            case ["play", number] if number.isdecimal() and 1 <= int(number) <= len(self._album):
                done = self._connect.transfer(self._album, int(number) - 1)
            case [word] if word in _PLAIN:
                done = self._connect.command(_PLAIN[word])
            case ["seek", seconds] if seconds.isdecimal() and int(seconds) < 3600:
                done = self._connect.seek(int(seconds) * 1000)
            case ["volume", percent] if percent.isdecimal() and int(percent) <= 100:
                self._connect.set_volume(int(percent) * 65535 // 100)
                done = True
            case ["away"]:
                self._connect.move_away()
                done = True
            case ["status"]:
                return self._status()
            case _:
                return COMMANDS
        return "Done." if done else "Larkmoor refused that. Is it playing? Try: play"

    def _status(self):
        state = self._connect.state()
        if not state.current:
            return f"{state.name} is under Devices, and idle."
        minutes, seconds = divmod(state.position_now() // 1000, 60)
        name = self._spotify.catalogue.items[state.track].name
        return f"{'Paused' if state.paused else 'Playing'} on {state.name}: {name}, {minutes}:{seconds:02}"
