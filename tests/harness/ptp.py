"""The clock of an AirPlay receiver."""


class PtpMaster:
    """ptp4l on a host, sending the wall clock's time under a 64-bit `identity`."""

    def __init__(self, sandbox, host, identity):
        self.identity = identity
        digits = f"{identity:016x}"
        with host.entered():
            self.process = sandbox.start(
                "ptp4l", "-i", host.interface, "-S", "-4", "-m", "-q", "--masterOnly", "1", "--free_running", "1",
                "--logSyncInterval", "-3", "--logAnnounceInterval", "-2", "--tx_timestamp_timeout", "1000",
                "--clockIdentity", f"{digits[:6]}.{digits[6:10]}.{digits[10:]}",
                "--uds_address", sandbox.runtime / f"ptp4l-{host.name}", name=f"ptp4l-{host.name}")
        self.process.wait_for_log("assuming the grand master role")
