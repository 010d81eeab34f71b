import datetime
import ipaddress
import ssl

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def _name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def _alternative_name(host):
    try:
        return x509.IPAddress(ipaddress.ip_address(host))
    except ValueError:
        return x509.DNSName(host)


class Authority:
    """A certificate authority that only those who are given `file` trust."""

    def __init__(self, folder, name="test-ca"):
        self._folder, self._name = folder, name
        self._key = ec.generate_private_key(ec.SECP256R1())
        self.file = folder / f"{name}.pem"
        self.file.write_bytes(self._sign(name, self._key, x509.BasicConstraints(ca=True, path_length=0)))

    def issue(self, host):
        """Returns a PEM file with a certificate for that name or address, followed by its key."""
        key = ec.generate_private_key(ec.SECP256R1())
        path = self._folder / f"{self._name}-{host}.pem"
        path.write_bytes(
            self._sign("server", key, x509.SubjectAlternativeName([_alternative_name(host)]))
            + key.private_bytes(serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8,
                                serialization.NoEncryption()))
        return path

    def server_context(self, host):
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(self.issue(host))
        return context

    def client_context(self):
        return ssl.create_default_context(cafile=self.file)

    def _sign(self, subject, key, extension):
        now, day = datetime.datetime.utcnow(), datetime.timedelta(days=1)
        certificate = (
            x509.CertificateBuilder().subject_name(_name(subject)).issuer_name(_name(self._name))
            .public_key(key.public_key()).serial_number(x509.random_serial_number())
            .not_valid_before(now - day).not_valid_after(now + 30 * day)
            .add_extension(extension, critical=False).sign(self._key, hashes.SHA256()))
        return certificate.public_bytes(serialization.Encoding.PEM)
