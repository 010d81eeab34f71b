"""The server side of SRP-6a with SHA-512 and the 3072-bit group of RFC 5054."""

import hashlib
import secrets

from .wire import require

N = int(
    "FFFFFFFFFFFFFFFFC90FDAA22168C234C4C6628B80DC1CD129024E088A67CC74020BBEA63B139B22514A08798E3404DD"
    "EF9519B3CD3A431B302B0A6DF25F14374FE1356D6D51C245E485B576625E7EC6F44C42E9A637ED6B0BFF5CB6F406B7ED"
    "EE386BFB5A899FA5AE9F24117C4B1FE649286651ECE45B3DC2007CB8A163BF0598DA48361C55D39A69163FA8FD24CF5F"
    "83655D23DCA3AD961C62F356208552BB9ED529077096966D670C354E4ABC9804F1746C08CA18217C32905E462E36CE3B"
    "E39E772C180E86039B2783A2EC07A28FB5C55DF06F4C52C9DE2BCBF6955817183995497CEA956AE515D2261898FA0510"
    "15728E5A8AAAC42DAD33170D04507A33A85521ABDF1CBA64ECFB850458DBEF0A8AEA71575D060C7DB3970F85A6E1E4C7"
    "ABF5AE8CDB0933D71E8C94E04A25619DCEE3D2261AD2EE6BF12FFA06D98A0864D87602733EC86A64521F2B18177B200C"
    "BBE117577A615D6C770988C0BAD946E208E24FA074E5AB3143DB5BFCE0FD108E4B82D120A93AD2CAFFFFFFFFFFFFFFFF", 16)
G = 5
USER = b"Pair-Setup"


def _hash(*parts):
    return hashlib.sha512(b"".join(parts)).digest()


def _number(data):
    return int.from_bytes(data, "big")


def _pad(number):
    return number.to_bytes(384, "big")


class Server:
    def __init__(self, password):
        self.salt = secrets.token_bytes(16)
        self._verifier = pow(G, _number(_hash(self.salt, _hash(USER, b":", password.encode()))), N)
        self._private = secrets.randbits(256)
        multiplier = _number(_hash(_pad(N), _pad(G)))
        self.public = _pad((multiplier * self._verifier + pow(G, self._private, N)) % N)
        self.key = None

    def check(self, client_public, client_proof):
        """Returns the server's proof, or None when the client does not know the password."""
        require(len(client_public) == 384 and _number(client_public) % N, "unusable SRP public key")
        scrambler = _number(_hash(client_public, self.public))
        key = _hash(_pad(pow(_number(client_public) * pow(self._verifier, scrambler, N), self._private, N)))
        group = bytes(a ^ b for a, b in zip(_hash(_pad(N)), _hash(bytes([G]))))
        if client_proof != _hash(group, _hash(USER), self.salt, client_public, self.public, key):
            return None
        self.key = key
        return _hash(client_public, client_proof, key)
