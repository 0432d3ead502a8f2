"""The fixture update server: alone with Python clients that trust only the test CA,
then under Wine through WinINet by the maker's host name, and the host trust set-up
that makes the latter work and leaves the host as it was."""
import base64
import http.client
import json
import os
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.error
import urllib.request

from wine_prefix import BUILD, Display, WinePrefix

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures"))
import trust  # noqa: E402
from update_server import HOST_NAMES, TestCA, UpdateServer, read_record  # noqa: E402

SERVER_SCRIPT = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "fixtures",
                             "update_server.py")
HTTP_GET = os.path.join(BUILD, "http_get.exe")
DESCRIPTION = (b'<?xml version="1.0"?>\n<teko-update><information version="1.0" xml:lang="en">'
               b'<msi-url>https://update.teko.example/ESD</msi-url></information></teko-update>\n')
PACKAGE = os.urandom(300 * 1024)
TEST_CA_SUBJECT = b"Teko Test Root CA"  # in the subject of every CA that TestCA makes


def make_files(folder):
    os.makedirs(os.path.join(folder, "update", "1.8.0"))
    with open(os.path.join(folder, "update", "1.8.0", "1.8.0_40-b26.xml"), "wb") as f:
        f.write(DESCRIPTION)
    with open(os.path.join(folder, "au.msi"), "wb") as f:
        f.write(PACKAGE)


class ServerAlone(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tds-server.")
        cls.ca = TestCA.make(os.path.join(cls.work, "ca"))
        cls.root = os.path.join(cls.work, "root")
        make_files(cls.root)
        cls.server = UpdateServer(root=cls.root, ca=cls.ca, record_path=os.path.join(cls.work, "record.jsonl"))
        cls.server.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.server.clear_rules()
        self.server.clear_requests()

    def connect(self, scheme="https", timeout=10):
        if scheme == "https":
            return http.client.HTTPSConnection("127.0.0.1", self.server.https_port, timeout=timeout,
                                               context=self.ca.client_context())
        return http.client.HTTPConnection("127.0.0.1", self.server.http_port, timeout=timeout)

    def fetch(self, path, method="GET", scheme="https", **kw):
        connection = self.connect(scheme)
        try:
            connection.request(method, path, **kw)
            response = connection.getresponse()
            return response, response.read()
        finally:
            connection.close()

    def test_serves_the_folder_over_https_and_http(self):
        for scheme in ("https", "http"):
            with self.subTest(scheme=scheme):
                response, body = self.fetch("/update/1.8.0/1.8.0_40-b26.xml", scheme=scheme)
                self.assertEqual((200, "OK", DESCRIPTION), (response.status, response.reason, body))
                self.assertEqual(str(len(DESCRIPTION)), response.getheader("Content-Length"))
                response, body = self.fetch("/au.msi", scheme=scheme)
                self.assertEqual(PACKAGE, body)
                for missing in ("/nothing.xml", "/update/../../ca/ca.key", "/%2e%2e/ca/ca.key"):
                    response, body = self.fetch(missing, scheme=scheme)
                    self.assertEqual((404, "Not Found"), (response.status, response.reason), missing)

    def test_certificate_covers_loopback_and_the_makers_hosts_and_is_checked(self):
        for name in ("127.0.0.1", "localhost") + HOST_NAMES:
            with self.subTest(name=name):
                with socket.create_connection(("127.0.0.1", self.server.https_port), timeout=10) as raw:
                    with self.ca.client_context().wrap_socket(raw, server_hostname=name) as tls:
                        self.assertTrue(tls.getpeercert())
        refused = (("www.example.org", self.ca.client_context()),          # a name it does not carry
                   (HOST_NAMES[0], ssl.create_default_context()))          # a client that does not trust the CA
        for name, context in refused:
            with self.subTest(refused=name):
                with socket.create_connection(("127.0.0.1", self.server.https_port), timeout=10) as raw:
                    with self.assertRaises(ssl.SSLCertVerificationError):
                        context.wrap_socket(raw, server_hostname=name)

    def test_sends_its_chain(self):
        shown = subprocess.run(["openssl", "s_client", "-connect", "127.0.0.1:%d" % self.server.https_port,
                                "-servername", HOST_NAMES[0], "-showcerts", "-CAfile", self.ca.ca_cert],
                               stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=30).stdout
        self.assertEqual(2, shown.count("-----BEGIN CERTIFICATE-----"))
        self.assertIn("Verify return code: 0 (ok)", shown)

    def test_rules_choose_status_text_headers_and_body(self):
        cases = [
            (dict(status=404), 404, "Not Found"),
            (dict(status=403, reason="Export Denied"), 403, "Export Denied"),
            (dict(status=403), 403, "Forbidden"),
            (dict(status=407, headers={"Proxy-Authenticate": "Basic realm=\"t\""}), 407,
             "Proxy Authentication Required"),
            (dict(status=500), 500, "Internal Server Error"),
            (dict(status=503, reason="Busy"), 503, "Busy"),
            (dict(body="US", headers={"COUNTRY": "US"}), 200, "OK"),
        ]
        for answer, status, reason in cases:
            with self.subTest(answer=answer):
                self.server.clear_rules()
                self.server.add_rule("/au.msi", **answer)
                for method in ("GET", "HEAD"):
                    response, body = self.fetch("/au.msi", method=method)
                    self.assertEqual((status, reason), (response.status, response.reason))
                    for name, value in answer.get("headers", {}).items():
                        self.assertEqual(value, response.getheader(name))
                    expected = answer.get("body", "").encode()
                    self.assertEqual(expected if method == "GET" else b"", body)
                    self.assertEqual(str(len(expected)), response.getheader("Content-Length"))

    def test_head_announces_the_file_without_sending_it(self):
        response, body = self.fetch("/au.msi", method="HEAD")
        self.assertEqual((200, b""), (response.status, body))
        self.assertEqual(str(len(PACKAGE)), response.getheader("Content-Length"))

    def test_a_rule_for_the_first_requests_only_then_the_file(self):
        self.server.add_rule("/au.msi", status=503, times=2)
        statuses = [self.fetch("/au.msi")[0].status for _ in range(3)]
        self.assertEqual([503, 503, 200], statuses)

    def test_a_rule_may_name_method_and_query(self):
        self.server.add_rule("/ping", method="POST", status=200, body="ok")
        self.server.add_rule("/c?a=1", body="one")
        self.assertEqual(404, self.fetch("/ping")[0].status)
        self.assertEqual(b"ok", self.fetch("/ping", method="POST", body=b"x")[1])
        self.assertEqual(b"one", self.fetch("/c?a=1")[1])
        self.assertEqual(404, self.fetch("/c?a=2")[0].status)

    def test_body_without_length_ends_with_the_connection(self):
        self.server.add_rule("/au.msi", file="au.msi", length=False)
        for scheme in ("https", "http"):
            with self.subTest(scheme=scheme):
                response, body = self.fetch("/au.msi", scheme=scheme)
                self.assertIsNone(response.getheader("Content-Length"))
                self.assertEqual(PACKAGE, body)  # over TLS this needs a close notify before the end

    def test_announced_length_may_differ_from_the_body(self):
        self.server.add_rule("/big", body="x" * 10, length=1048577)
        response, _ = self.fetch("/big", method="HEAD")
        self.assertEqual("1048577", response.getheader("Content-Length"))

    def test_cut_off_body_ends_early_without_a_close(self):
        self.server.add_rule("/au.msi", file="au.msi", cut_after=1000)
        for scheme in ("https", "http"):
            with self.subTest(scheme=scheme):
                connection = self.connect(scheme)
                try:
                    connection.request("GET", "/au.msi")
                    response = connection.getresponse()
                    self.assertEqual(str(len(PACKAGE)), response.getheader("Content-Length"))
                    with self.assertRaises(http.client.IncompleteRead) as cut:
                        response.read()
                    self.assertEqual(PACKAGE[:1000], cut.exception.partial)
                finally:
                    connection.close()

    def test_stalled_body_and_silent_server_send_nothing_more_until_their_time_is_up(self):
        cases = [
            # (rule, bytes before the silence)
            (dict(file="au.msi", stall_after=1000, stall_seconds=30), 1000),
            (dict(hang=True, stall_seconds=30), None),
        ]
        for rule, sent in cases:
            with self.subTest(rule=rule):
                self.server.clear_rules()
                self.server.add_rule("/au.msi", **rule)
                connection = self.connect(timeout=1.0)
                try:
                    connection.request("GET", "/au.msi")
                    if sent is None:
                        with self.assertRaises(socket.timeout):
                            connection.getresponse()
                    else:
                        response = connection.getresponse()
                        self.assertEqual(str(len(PACKAGE)), response.getheader("Content-Length"))
                        self.assertEqual(PACKAGE[:sent], response.read(sent))
                        with self.assertRaises(socket.timeout):
                            response.read(1)
                finally:
                    connection.close()
        # A silence that runs out drops the connection.
        self.server.clear_rules()
        self.server.add_rule("/au.msi", file="au.msi", stall_after=10, stall_seconds=0.5)
        connection = self.connect(timeout=10)
        try:
            connection.request("GET", "/au.msi")
            with self.assertRaises(http.client.IncompleteRead) as cut:
                connection.getresponse().read()
            self.assertEqual(PACKAGE[:10], cut.exception.partial)
        finally:
            connection.close()

    def test_ranges_are_honoured_only_when_asked(self):
        cases = [
            # (server ranges, rule, Range header, status, Content-Range, body)
            (True, None, "bytes=1000-", 206, "bytes 1000-%d/%d" % (len(PACKAGE) - 1, len(PACKAGE)),
             PACKAGE[1000:]),
            (True, None, "bytes=10-19", 206, "bytes 10-19/%d" % len(PACKAGE), PACKAGE[10:20]),
            (True, None, None, 200, None, PACKAGE),
            (True, None, "bytes=%d-" % len(PACKAGE), 200, None, PACKAGE),  # beyond the end: the whole file
            (False, None, "bytes=1000-", 200, None, PACKAGE),
            (False, dict(file="au.msi", ranges=True), "bytes=1000-", 206,
             "bytes 1000-%d/%d" % (len(PACKAGE) - 1, len(PACKAGE)), PACKAGE[1000:]),
            (True, dict(status=503), "bytes=1000-", 503, None, b""),
        ]
        try:
            for ranges, rule, wanted, status, content_range, body in cases:
                with self.subTest(ranges=ranges, rule=rule, wanted=wanted):
                    self.server.ranges = ranges
                    self.server.clear_rules()
                    if rule:
                        self.server.add_rule("/au.msi", **rule)
                    response, got = self.fetch("/au.msi", headers={"Range": wanted} if wanted else {})
                    self.assertEqual(status, response.status)
                    self.assertEqual(content_range, response.getheader("Content-Range"))
                    self.assertEqual(body, got)
                    self.assertEqual(str(len(body)), response.getheader("Content-Length"))
        finally:
            self.server.ranges = False

    def test_slow_body_arrives_late_but_whole(self):
        self.server.add_rule("/au.msi", file="au.msi", delay=1.0, chunk=len(PACKAGE))
        connection = self.connect(timeout=0.2)
        try:
            connection.request("GET", "/au.msi")
            response = connection.getresponse()
            with self.assertRaises(socket.timeout):
                response.read(1)
        finally:
            connection.close()
        self.assertEqual(PACKAGE, self.fetch("/au.msi")[1])

    def test_records_every_request_in_memory_and_in_the_file(self):
        body = b"<ping>\x00\xff</ping>"
        self.fetch("/metrics?v=1", method="POST", body=body, headers={"X-Tds": "1", "User-Agent": "teko_installer"})
        self.fetch("/au.msi", method="HEAD", scheme="http")
        first, second = self.server.requests
        self.assertEqual(("https", "POST", "/metrics?v=1", "/metrics", body),
                         (first.scheme, first.method, first.target, first.path, first.body))
        self.assertEqual("1", first.header("x-tds"))
        self.assertEqual("teko_installer", first.header("User-Agent"))
        self.assertEqual(("http", "HEAD", b""), (second.scheme, second.method, second.body))
        recorded = read_record(self.server.record_path)[-2:]
        self.assertEqual(["POST", "HEAD"], [r["method"] for r in recorded])
        self.assertIn(["X-Tds", "1"], recorded[0]["headers"])
        self.assertEqual(body, base64.b64decode(recorded[0]["body_base64"]))

    def test_runs_as_a_command(self):
        rules = os.path.join(self.work, "rules.json")
        with open(rules, "w") as f:
            json.dump([{"path": "/denied", "status": 403, "reason": "Export Denied"}], f)
        record = os.path.join(self.work, "command.jsonl")
        process = subprocess.Popen([sys.executable, SERVER_SCRIPT, "--root", self.root, "--cert-dir",
                                    os.path.join(self.work, "ca"), "--record", record, "--rules", rules],
                                   stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True)
        try:
            ready = json.loads(process.stdout.readline())
            self.assertEqual(self.ca.ca_cert, ready["ca_cert"])
            context = self.ca.client_context()
            url = "https://127.0.0.1:%d" % ready["https_port"]
            with urllib.request.urlopen(url + "/update/1.8.0/1.8.0_40-b26.xml", context=context) as r:
                self.assertEqual(DESCRIPTION, r.read())
            with self.assertRaises(urllib.error.HTTPError) as denied:
                urllib.request.urlopen(url + "/denied", context=context)
            self.assertEqual((403, "Export Denied"), (denied.exception.code, denied.exception.reason))
            with urllib.request.urlopen("http://127.0.0.1:%d/au.msi" % ready["http_port"]) as r:
                self.assertEqual(PACKAGE, r.read())
        finally:
            process.send_signal(signal.SIGINT)
            try:
                code = process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()
                code = "still running 10 s after SIGINT"
            process.stdout.close()
            self.assertEqual(0, code)
        self.assertEqual(["/update/1.8.0/1.8.0_40-b26.xml", "/denied", "/au.msi"],
                         [r["path"] for r in read_record(record)])


def host_state():
    """What the trust set-up touches: the hosts file, the bundle, the links beside it and
    the local CA files. Entries of test runs (ours or others running at the same time)
    are set apart, so that the rest can be compared exactly."""
    certs = os.path.dirname(trust.BUNDLE)
    with open(trust.HOSTS) as f:
        hosts = f.read().split("\n")
    with open(trust.BUNDLE) as f:
        blocks = re.findall(r"-----BEGIN CERTIFICATE-----\n.*?-----END CERTIFICATE-----\n?", f.read(), re.S)
    links = sorted((n, os.readlink(os.path.join(certs, n))) for n in os.listdir(certs)
                   if os.path.islink(os.path.join(certs, n)))
    locals_ = sorted(os.listdir(trust.LOCAL_CAS))

    def is_test_ca(block):
        return TEST_CA_SUBJECT in base64.b64decode("".join(block.strip().split("\n")[1:-1]))

    test_names = {n for n, target in links if trust.TAG in n or trust.TAG in target}
    rest = ([line for line in hosts if "# " + trust.TAG not in line],
            [b for b in blocks if not is_test_ca(b)],
            [(n, t) for n, t in links if n not in test_names and os.path.basename(t) not in test_names],
            [n for n in locals_ if not n.startswith(trust.TAG)])
    tests = ([line for line in hosts if "# " + trust.TAG in line], [b for b in blocks if is_test_ca(b)],
             [(n, t) for n, t in links if (n, t) not in rest[2]], [n for n in locals_ if n not in rest[3]])
    return rest, tests


def pem_block(path):
    with open(path) as f:
        return f.read().strip() + "\n"


@unittest.skipUnless(os.getuid() == 0, "changes /etc/hosts and the CA bundle (needs root)")
class HostTrust(unittest.TestCase):
    def test_adds_then_leaves_the_host_exactly_as_it_was(self):
        work = tempfile.mkdtemp(prefix="tds-trust.")
        try:
            ca = TestCA.make(os.path.join(work, "ca"))
            before, _ = host_state()
            with trust.HostTrust(ca.ca_cert, HOST_NAMES) as added:
                for name in HOST_NAMES:
                    self.assertEqual("127.0.0.1", socket.gethostbyname(name))
                verified = subprocess.run(["openssl", "verify", "-CAfile", trust.BUNDLE, ca.server_cert],
                                          capture_output=True, text=True)
                self.assertEqual(0, verified.returncode, verified.stderr)
                during, tests = host_state()
                self.assertEqual(before, during)
                for line in added.lines:
                    self.assertIn(line, tests[0])
                self.assertIn(pem_block(ca.ca_cert), tests[1])
            after, tests = host_state()
            self.assertEqual(before, after)
            self.assertFalse([line for line in tests[0] if line in added.lines])
            self.assertNotIn(pem_block(ca.ca_cert), tests[1])
            self.assertFalse([link for link in tests[2] if "%sca-%d." % (trust.TAG, os.getpid()) in link[1]])
            self.assertNotIn(os.path.basename(added.ca_path), tests[3])
        finally:
            shutil.rmtree(work, ignore_errors=True)

    def test_clears_what_an_interrupted_run_left_behind(self):
        work = tempfile.mkdtemp(prefix="tds-trust.")
        try:
            ca = TestCA.make(os.path.join(work, "ca"))
            before, _ = host_state()
            with open(trust.HOSTS, "rb") as f:
                if not f.read().endswith(b"\n"):
                    self.skipTest("the hosts file does not end with a line break")
            gone = subprocess.Popen(["true"])
            gone.wait()
            # What a run of process `gone` leaves when it is killed before taking it out.
            left_ca = "%sca-%d.crt" % (trust.TAG, gone.pid)
            left_line = "127.0.0.1\t%s\t# %s%d" % (HOST_NAMES[0], trust.TAG, gone.pid)
            shutil.copy(ca.ca_cert, os.path.join(trust.LOCAL_CAS, left_ca))
            subprocess.run(["update-ca-certificates"], check=True, capture_output=True)
            with open(trust.HOSTS, "a") as f:
                f.write(left_line + "\n")
            _, tests = host_state()
            self.assertIn(left_line, tests[0])
            self.assertIn(pem_block(ca.ca_cert), tests[1])
            self.assertIn(left_ca, tests[3])
            with trust.HostTrust(ca.ca_cert, HOST_NAMES):
                pass
            after, tests = host_state()
            self.assertEqual(before, after)
            self.assertNotIn(left_line, tests[0])
            self.assertNotIn(pem_block(ca.ca_cert), tests[1])
            self.assertFalse([link for link in tests[2] if left_ca[:-4] in link[0] + link[1]])
            self.assertNotIn(left_ca, tests[3])
        finally:
            shutil.rmtree(work, ignore_errors=True)


@unittest.skipUnless(os.getuid() == 0, "changes /etc/hosts and the CA bundle (needs root)")
@unittest.skipUnless(os.path.exists(HTTP_GET), "http_get.exe is not built in " + BUILD)
class ServerUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="tds-server.")
        cls.ca = TestCA.make(os.path.join(cls.work, "ca"))
        cls.root = os.path.join(cls.work, "root")
        make_files(cls.root)
        cls.server = UpdateServer(root=cls.root, ca=cls.ca).start()
        cls.trust = trust.HostTrust(cls.ca.ca_cert, HOST_NAMES)
        cls.trust.add()  # before any Wine process starts: WinINet reads the bundle at start
        cls.display = Display()
        cls.prefix = WinePrefix(cls.display)

    @classmethod
    def tearDownClass(cls):
        cls.prefix.close()
        cls.display.close()
        cls.trust.remove()
        cls.server.stop()
        shutil.rmtree(cls.work, ignore_errors=True)

    def setUp(self):
        self.server.clear_rules()
        self.server.clear_requests()

    def http_get(self, url, *args):
        code, out = self.prefix.run(HTTP_GET, url, *args, timeout=120)
        lines = dict(line.split(" ", 1) for line in out.replace("\r", "").splitlines() if " " in line)
        return code, lines, out

    def test_fetches_a_file_over_https_by_the_makers_host_name(self):
        url = self.server.https_url("/au.msi")
        code, lines, out = self.http_get(url, "-o", r"C:\au.msi", "-H", "X-Tds-Test: wine")
        self.assertEqual(0, code, out)
        self.assertEqual(("200", "OK", str(len(PACKAGE))), (lines["status"], lines["reason"], lines["length"]))
        with open(self.prefix.c("au.msi"), "rb") as f:
            self.assertEqual(PACKAGE, f.read())
        request = self.server.wait_for_request(lambda r: r.path == "/au.msi", timeout=5)
        self.assertIsNotNone(request)
        self.assertEqual(("https", "GET"), (request.scheme, request.method))
        self.assertEqual("wine", request.header("X-Tds-Test"))
        self.assertEqual("tds_http_get", request.header("User-Agent"))
        self.assertEqual("%s:%d" % (HOST_NAMES[0], self.server.https_port), request.header("Host"))

    def test_missing_file_is_a_404(self):
        code, lines, out = self.http_get(self.server.https_url("/update/none.xml", host="www.teko.example"))
        self.assertEqual(0, code, out)
        self.assertEqual(("404", "Not Found"), (lines["status"], lines["reason"]))
        self.assertEqual(["/update/none.xml"], [r.path for r in self.server.requests])

    def test_status_text_and_custom_headers_reach_wininet(self):
        self.server.add_rule("/denied", status=403, reason="Export Denied", headers={"COUNTRY": "US"})
        code, lines, out = self.http_get(self.server.https_url("/denied"), "-q", "COUNTRY")
        self.assertEqual(0, code, out)
        self.assertEqual(("403", "Export Denied", "COUNTRY: US"), (lines["status"], lines["reason"], lines["header"]))

    def test_body_without_length_and_cut_off_body(self):
        self.server.add_rule("/nolen", file="au.msi", length=False)
        self.server.add_rule("/cut", file="au.msi", cut_after=1000)
        code, lines, out = self.http_get(self.server.https_url("/nolen"))
        self.assertEqual((0, "200", str(len(PACKAGE))), (code, lines["status"], lines["length"]), out)
        code, lines, out = self.http_get(self.server.https_url("/cut"))
        self.assertEqual(("200", "1000"), (lines["status"], lines["length"]), out)
        # Wine's WinINet ends a cut-off body as if it were whole (exit 0); a read error is fine too.
        self.assertIn(code, (0, 1), out)

    def test_a_server_the_host_does_not_trust_is_refused(self):
        stranger = UpdateServer(root=self.root, ca=TestCA.make(os.path.join(self.work, "stranger")),
                                http=False).start()
        try:
            code, lines, out = self.http_get(stranger.https_url("/au.msi"))
        finally:
            stranger.stop()
        self.assertEqual(1, code, out)
        # 12045 ERROR_INTERNET_INVALID_CA: the chain is sent and its root is unknown.
        self.assertEqual("InternetOpenUrlA 12045", lines["error"])


if __name__ == "__main__":
    unittest.main()
