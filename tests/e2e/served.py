"""The fixture update server behind the maker's host names, for end-to-end tests:
a test certificate authority, the server, and the host's trust in both for the
life of one test class."""
import os
import random
import shutil
import socket
import sys
import tempfile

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
