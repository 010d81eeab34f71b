"""A strict stand-in for the Spotify service, written from the wire formats."""

from .certificates import Authority
from .https import HttpsServer, Request, Response
from .service import SpotifyService
from .violations import Violation, expect

__all__ = ["Authority", "HttpsServer", "Request", "Response", "SpotifyService", "Violation", "expect"]
