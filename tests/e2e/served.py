"""The fixture update server behind the maker's host names, for end-to-end tests:
a test certificate authority, the server, and the host's trust in both for the
life of one test class; and the server as the shipped installer meets it, on the
standard ports with the maker's packages (MakerServer)."""
import errno
import os
import random
import shutil
import socket
import sys
import tempfile
import time

from trust import HostTrust
from wine_prefix import WineTestCase

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures"))
from update_server import HOST_NAMES, TestCA, TunnelProxy, UpdateServer  # noqa: E402,F401


def closed_port():
    """A port on 127.0.0.1 where nothing listens."""
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def free_four_digit_port():
    for _ in range(200):
        port = random.randint(5000, 9999)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
            except OSError:
                continue
            return port
    raise RuntimeError("no free four-digit port")


def start_server(four_digit_ports=False, **kwargs):
    """Starts an update server. The installer trusts a maker's host with a port only when
    the port has four digits; such ports are retried when another run takes one first."""
    if not four_digit_ports:
        return UpdateServer(**kwargs).start()
    for _ in range(20):
        server = UpdateServer(https_port=free_four_digit_port(), http_port=free_four_digit_port(), **kwargs)
        try:
            return server.start()
        except OSError:
            for half in server._servers:  # never served: shutdown() would wait for ever
                half.server_close()
    raise RuntimeError("cannot start the update server on four-digit ports")


class ServedTestCase(WineTestCase):
    """WineTestCase with the fixture server: cls.server, cls.ca, cls.work (a scratch folder),
    cls.root (the served folder) and cls.record (the request record file)."""

    four_digit_ports = False

    @classmethod
    def serve(cls, server):
        """Adds the class's rules and files; cls.root is the served folder."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tds-served.")
        cls.root = os.path.join(cls.work, "root")
        os.makedirs(cls.root)
        cls.record = os.path.join(cls.work, "requests.jsonl")
        cls.ca = TestCA.make(os.path.join(cls.work, "ca"))
        cls.server = start_server(cls.four_digit_ports, root=cls.root, ca=cls.ca, record_path=cls.record)
        cls.serve(cls.server)
        cls.trust = HostTrust(cls.ca.ca_cert, HOST_NAMES).__enter__()
        super().setUpClass()

    @classmethod
    def tearDownClass(cls):
        super().tearDownClass()
        cls.trust.__exit__(None, None, None)
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)


ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
# The maker's packages of this build, whose digests the product carries.
RELEASE = os.path.join(ROOT, "tests", "fixtures", "release")
# The product's own addresses (src/product/product_settings.h), on the standard ports.
PRODUCT_DESCRIPTION_PATH = "/update/1.8.0/1.8.0_40-b26.xml"
PRODUCT_PACKAGES_URL = "https://update.teko.example/ESD"
PRODUCT_PING_PATH = "/b/ss"
PRODUCT_PING_URL = "https://metrics.corvane.example" + PRODUCT_PING_PATH
# Another run holding the standard ports (a product check, a demo) holds them about this long.
STANDARD_PORTS_BOUND = 300


def product_description():
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
            '  <information version="1.0" xml:lang="en">\n'
            '    <msi-url>%s</msi-url>\n'
            '    <online-options>ADDLOCAL=ALL</online-options>\n'
            '    <post-status>%s</post-status>\n'
            '  </information>\n</teko-update>\n' % (PRODUCT_PACKAGES_URL, PRODUCT_PING_URL))


class MakerServer:
    """The update server as the shipped installer meets it, with nothing set in the
    registry: its description at the built-in address, the maker's packages under /ESD,
    pings answered, on ports 443 and 80 of 127.0.0.1 (root only, so one at a time: a
    server that finds them taken waits), the maker's host names mapped there and the test
    authority and the maker's code-signing authority trusted for as long as it runs.

        with MakerServer() as maker:  # maker.server: the UpdateServer
            ...
    """

    def __enter__(self):
        self.work = tempfile.mkdtemp(prefix="tds-maker.")
        root = os.path.join(self.work, "root")
        os.makedirs(os.path.join(root, "ESD"))
        os.makedirs(os.path.dirname(os.path.join(root, PRODUCT_DESCRIPTION_PATH.lstrip("/"))))
        for name in ("tre1.8.0_40full.msi", "au.msi"):
            shutil.copy(os.path.join(RELEASE, name), os.path.join(root, "ESD", name))
        with open(os.path.join(root, PRODUCT_DESCRIPTION_PATH.lstrip("/")), "w") as f:
            f.write(product_description())
        ca = TestCA.make(os.path.join(self.work, "ca"))
        self.server = self._start(root=root, ca=ca, record_path=os.path.join(self.work, "requests.jsonl"))
        self.answer_pings()
        # The machine trusts the server's authority and the one that issued the maker's
        # code-signing certificate, as Windows trusts the commercial roots of both.
        roots = os.path.join(self.work, "roots.pem")
        with open(roots, "w") as out:
            for path in (ca.ca_cert, os.path.join(RELEASE, "maker-ca.crt")):
                with open(path) as f:
                    out.write(f.read().strip() + "\n")
        self.trust = HostTrust(roots, HOST_NAMES).__enter__()
        return self

    def __exit__(self, *exc):
        self.trust.__exit__(None, None, None)
        self.server.stop()
        shutil.rmtree(self.work, ignore_errors=True)

    def answer_pings(self):
        self.server.add_rule(PRODUCT_PING_PATH, method="POST", body="<response/>")

    def pings(self):
        """The bodies of the install pings received."""
        return [r.body.decode("latin-1") for r in self.server.requests
                if r.method == "POST" and r.path == PRODUCT_PING_PATH and r.header("User-Agent") == "tupdate"]

    @staticmethod
    def _start(**kwargs):
        deadline = time.monotonic() + STANDARD_PORTS_BOUND
        while True:
            server = UpdateServer(https_port=443, http_port=80, **kwargs)
            try:
                return server.start()
            except OSError as e:
                for half in server._servers:  # never served: shutdown() would wait for ever
                    half.server_close()
                if e.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(2)
