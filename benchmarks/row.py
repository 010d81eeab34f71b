import typing


class Row(typing.NamedTuple):
    """One line of the table."""

    what: str
    target: str
    measured: str
    met: bool

    HEAD = "| what | target | measured | |\n|---|---|---|---|"

    def __str__(self):
        return f"| {self.what} | {self.target} | {self.measured} | {'met' if self.met else '**missed**'} |"
