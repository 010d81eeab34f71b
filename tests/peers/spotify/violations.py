class Violation(Exception):
    """The client did something that the real service would not accept."""


def expect(condition, complaint):
    if not condition:
        raise Violation(complaint)
