"""Runs programs and daemons in isolation. Free of pytest, so that the demo and benchmarks can use it."""

from .process import Process
from .sandbox import BUILD, ROOT, Host, Sandbox
from .waiting import wait_for

__all__ = ["BUILD", "ROOT", "Host", "Process", "Sandbox", "wait_for"]
