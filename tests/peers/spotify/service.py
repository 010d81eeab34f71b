import contextlib
import json
import traceback

from .access_point import AccessPoint
from .accounts import Accounts
from .catalogue import Catalogue
from .cdn import Cdn
from .certificates import Authority
from .connect import Connect
from .contexts import Contexts
from .dealer import Dealer
from .https import HttpsServer
from .resolve import Resolve
from .tokens import ClientTokens, Login5
from .violations import Violation
from .web_api import WebApi


class SpotifyService(contextlib.ExitStack):
    """Every server that the engine talks to, and the settings file that points it at them.

    Each part is built from the service: it takes its servers from `https`, enters its own
    `settings` and `endpoints`, and registers what ends it with `callback`.
    """

    def __init__(self, folder):
        super().__init__()
        self.violations = []
        self.delay = 0.0  # Seconds before every answer.
        self.authority = Authority(folder)

        # The one account, and what the access point gives it to sign in again with.
        self.username = "listener"
        self.country = "SE"
        self.reusable_credentials = b"reusable\x00\xffcredentials"
        self.client_id = "d41c97e2a05b4f36b8e1c7d3f29a06e5"

        # What the resolve service hands out: "host:port" texts by kind.
        self.endpoints = {"accesspoint": [], "dealer": [], "spclient": []}
        self.settings = {"ca_file": str(self.authority.file)}
        self.settings_file = folder / "service.json"
        self.env = {"CORVANE_SERVICE_CONFIG": str(self.settings_file)}

        self.client_tokens = ClientTokens(self)
        self.login5 = Login5(self)
        self.web_api = WebApi(self)
        self.cdn = Cdn(self)
        self.dealer = Dealer(self)
        self.accounts = Accounts(self, folder)
        self.access_point = AccessPoint(self)
        self.resolve = Resolve(self)
        self.catalogue = Catalogue(self)
        self.contexts = Contexts(self)
        self.connect = Connect(self)

        self.write_settings()

    def write_settings(self, **changes):
        self.settings.update(changes)
        self.settings_file.write_text(json.dumps(self.settings, indent=2))

    def https(self, name, host="127.0.0.1"):
        """A new server with a certificate for `host`, which is 127.0.0.1 or localhost."""
        server = HttpsServer(self, name, host)
        self.callback(server.close)
        return server

    @contextlib.contextmanager
    def checking(self, where, passing=()):
        """Ends the block on an exception and records it, unless it only says that a connection broke."""
        try:
            yield
        except passing:
            raise
        except OSError:
            pass
        except Violation as violation:
            self.violations.append(f"{where}: {violation}")
        except Exception:
            self.violations.append(f"{where}: {traceback.format_exc()}")
