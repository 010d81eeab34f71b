"""The application's link against the real engine."""

import pytest

from harness.sandbox import BUILD


@pytest.mark.parametrize("cases", ["EngineLink.*", "RunDirectory.*"])
def test_engine_link(sandbox, cases):
    sandbox.run_gtest("engine_link_tests", cases, env={"LARKMOOR_BIN": str(BUILD / "bin")})
