"""Stages 15 to 22 under Wine: a silent run fetches the installer description and the
packages from the fixture update server (HTTPS, the maker's host name, a four-digit
port so that the package address counts as the maker's), checks and uncompresses them,
and stops where the stage rules say, with the exit code of the table."""
import glob
import json
import os
import shutil
import unittest

from program import EXIT_RECORD, PACKAGES, RUNTIME_DOWNLOAD_FOLDER, TINSTALL
from served import ServedTestCase, TunnelProxy
from wine_prefix import BUILD

FULL = "tre1.8.0_40full.msi"
AU = "au.msi"
DESCRIPTION_PATH = "/update/1.8.0/1.8.0_40-b26.xml"


def description(base_url):
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
            '  <information version="1.0" xml:lang="en">\n'
            '    <msi-url>%s</msi-url>\n'
            '    <online-options>ADDLOCAL=ALL</online-options>\n'
            '    <post-status>0</post-status>\n'
            '  </information>\n</teko-update>\n' % base_url)


def flipped_last_byte(path):
    data = read(path)
    return data[:-1] + bytes([data[-1] ^ 0xFF])


def read(path):
    with open(path, "rb") as f:
        return f.read()


def working_folder_files(prefix):
    """The files of the installer's working folders under the Windows folder's Temp, by name."""
    files = {}
    for folder in glob.glob(prefix.c("windows", "temp", "tinstall-*")):
        for name in os.listdir(folder):
            files[name] = os.path.join(folder, name)
    return files


def serve_packages(root, server, post_status="0"):
    """Serves the test build's packages under /ESD and a description that names them."""
    with open(os.path.join(PACKAGES, "packages.json")) as f:
        json.load(f)  # the test build made the packages
    esd = os.path.join(root, "ESD")
    os.makedirs(esd)
    os.makedirs(os.path.dirname(os.path.join(root, DESCRIPTION_PATH.lstrip("/"))))
    for name in (FULL, AU):
        shutil.copy(os.path.join(PACKAGES, name), os.path.join(esd, name))
    with open(os.path.join(root, DESCRIPTION_PATH.lstrip("/")), "w") as f:
        f.write(description(server.https_url("/ESD")).replace(
            "<post-status>0</post-status>", "<post-status>%s</post-status>" % post_status))


class Download(ServedTestCase):
    # The package address counts as the maker's only with a four-digit port.
    four_digit_ports = True

    @classmethod
    def serve(cls, server):
        serve_packages(cls.root, server)

    def setUp(self):
        self.server.clear_rules()
        self.server.clear_requests()
        super().setUp()
        teko = os.path.join(self.prefix.local_low, "Dovra", "Teko")
        self.flag = os.path.join(teko, "TEKO_INSTALL_FLAG")
        self.runtime = os.path.join(teko, RUNTIME_DOWNLOAD_FOLDER, FULL)
        self.au = os.path.join(teko, "AU", AU)
        self.prefix.set_description_url(self.server.https_url(DESCRIPTION_PATH))

    def run_installer(self, *args):
        code, _ = self.prefix.run(TINSTALL, *args, timeout=300)
        return code, self.prefix.read_log()

    def gets(self, name):
        return [r for r in self.server.requests if r.method == "GET" and r.path == "/ESD/" + name]

    def test_download_only_leaves_both_packages_checked_in_their_folders(self):
        code, log = self.run_installer("-download")
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(read(os.path.join(PACKAGES, FULL)), read(self.runtime), "the runtime package stays compressed")
        self.assertEqual(read(os.path.join(PACKAGES, AU)), read(self.au), "au.msi stays as it was checked")
        self.assertEqual({}, working_folder_files(self.prefix), "the checked copies go with the run")
        self.assertFalse(os.path.exists(self.flag))
        self.assertIn("Msi file from URL=%s/tre1.8.0_40full.msi" % self.server.https_url("/ESD"), log)
        self.assertNotIn(EXIT_RECORD, log, "download-only stops without the final clean-up")

    def test_the_users_proxy_setting_carries_nothing_and_the_machines_carries_the_fetches(self):
        """Any program of the user can point the user's Internet settings at a proxy of its
        own; the elevated run takes the proxy only from the machine's setting, which
        administrators make (netsh winhttp set proxy)."""
        for whose in ("user", "machine"):
            with self.subTest(whose), TunnelProxy() as proxy:
                if whose == "user":
                    self.prefix.set_user_proxy(proxy.address)
                else:
                    self.prefix.set_machine_proxy(proxy.address)
                before = len(self.prefix.read_log())
                code, log = self.run_installer("-download")
                log = log[before:]
                self.assertEqual(0, code, log[-4000:])
                self.assertEqual(read(os.path.join(PACKAGES, FULL)), read(self.runtime))
                if whose == "user":
                    self.assertEqual([], proxy.lines, "nothing through the user's proxy")
                else:
                    # Wine's WinINet keeps one connection for the run's sessions to the host.
                    tunnel = "CONNECT update.teko.example:%d HTTP/1.1" % self.server.https_port
                    self.assertIn(tunnel, proxy.lines)
                    self.assertEqual([tunnel], sorted(set(proxy.lines)), "TLS end to end, through the tunnel")

    def test_plain_http_addresses_are_never_fetched(self):
        # The description's own address, and the packages' folder that a description names.
        cases = [
            ("description", self.server.http_url(DESCRIPTION_PATH), None, 255, "Http is disabled"),
            ("packages", self.server.https_url(DESCRIPTION_PATH), self.server.http_url("/ESD"), 256 - 62,
             "only HTTPS addresses may be fetched, not plain HTTP"),
        ]
        for name, url, base, expected, text in cases:
            with self.subTest(name):
                self.server.clear_rules()
                self.server.clear_requests()
                if base:
                    self.server.add_rule(DESCRIPTION_PATH, body=description(base))
                self.prefix.set_description_url(url)
                before = len(self.prefix.read_log())
                code, log = self.run_installer("-download")
                log = log[before:]
                self.assertEqual(expected, code, log[-4000:])
                self.assertIn(text, log)
                if not base:
                    self.assertIn("WARNING: Resource is unreachable: ", log)
                self.assertEqual([], [r for r in self.server.requests if r.scheme == "http"])

    def test_download_folder_turned_into_a_link_is_neither_written_nor_emptied(self):
        """Any program of the user can put a link where the download folder was: the elevated
        run then writes and deletes nothing where the link leads, and its download fails."""
        folder = os.path.dirname(self.runtime)
        elsewhere = folder + ".elsewhere"
        planted = os.path.join(elsewhere, FULL)
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(elsewhere)
        with open(planted, "wb") as f:
            f.write(b"someone else's file")
        os.symlink(elsewhere, folder)
        before = len(self.prefix.read_log())
        try:
            code, log = self.run_installer("-download")
        finally:
            os.remove(folder)
        log = log[before:]
        try:
            self.assertEqual(256 - 62, code, log[-4000:])
            self.assertEqual([FULL], os.listdir(elsewhere))
            self.assertEqual(b"someone else's file", read(planted), "neither written nor deleted")
            self.assertIn("WARNING: Not creating the download folders: ", log, "nor made folders there")
            self.assertIn("Refusing to write ", log)
            self.assertIn("Not deleting ", log, "the final clean-up refused it as well")
            self.assertIn(EXIT_RECORD + "-62", log)
        finally:
            shutil.rmtree(elsewhere)

    def test_download_that_is_another_name_of_someone_elses_file_leaves_that_file_alone(self):
        """Any program of the user can make the package's name a second name (a hard link) of a
        file elsewhere: the elevated run neither writes nor truncates that file."""
        folder = os.path.dirname(self.runtime)
        os.makedirs(folder, exist_ok=True)
        victim = os.path.join(self.prefix.local_low, "someone else's file")
        with open(victim, "wb") as f:
            f.write(b"someone else's file")
        if os.path.exists(self.runtime):
            os.remove(self.runtime)
        os.link(victim, self.runtime)
        before = len(self.prefix.read_log())
        try:
            code, log = self.run_installer("-download")
            log = log[before:]
            self.assertEqual(b"someone else's file", read(victim), "neither written nor truncated")
            self.assertIn("Refusing to write ", log)
            self.assertIn(" has another name (a hard link)", log)
            self.assertEqual(256 - 62, code, log[-4000:])
        finally:
            if os.path.exists(self.runtime):
                os.remove(self.runtime)
            os.remove(victim)

    def test_log_turned_into_a_link_gets_no_record_and_the_run_goes_on(self):
        """The elevated run logs into the user's temporary folder: a link that any program of the
        user puts at tusched.log gets nothing, and the run does what it would have done."""
        log = self.prefix.log_path
        elsewhere = os.path.join(self.prefix.temp_dir, "someone else's.log")
        with open(elsewhere, "wb") as f:
            f.write(b"someone else's file")
        if os.path.exists(log):
            os.rename(log, log + ".saved")
        os.symlink(elsewhere, log)
        try:
            code, _ = self.prefix.run(TINSTALL, "-download", timeout=300)
        finally:
            os.remove(log)
            if os.path.exists(log + ".saved"):
                os.rename(log + ".saved", log)
        try:
            self.assertEqual(0, code)
            self.assertEqual(b"someone else's file", read(elsewhere), "no record through the link")
            self.assertEqual(read(os.path.join(PACKAGES, FULL)), read(self.runtime), "downloaded as before")
        finally:
            os.remove(elsewhere)

    def test_failed_downloads_and_checks_exit_with_their_codes(self):
        corrupt = b"\x5d\x00\x00\x80\x00" + b"\xff" * 4000  # an .lzma header, then nothing that decodes
        cases = [
            # (rule path, rule, arguments, exit as the shell sees it, log text)
            ("/ESD/" + FULL, dict(body=flipped_last_byte(os.path.join(PACKAGES, FULL))), ("-download",),
             256 - 63, "\\%s\\tre1.8.0_40full.msi is corrupt." % RUNTIME_DOWNLOAD_FOLDER),
            ("/ESD/" + FULL, dict(status=404, body="gone"), ("-download",), 256 - 62,
             "Download failed: from="),
            ("/ESD/" + AU, dict(body=corrupt), ("-download",), 256 - 64,
             "UncompressDownloadedFiles failed when uncompressing Auto Update MSI"),
            ("/ESD/" + FULL, dict(body=corrupt), ("/s",), 256 - 64,
             "UncompressDownloadedFile failed for 32-bit TRE MSI"),
            ("/ESD/" + FULL, dict(body=flipped_last_byte(os.path.join(PACKAGES, FULL))), ("/s",), 256 - 64,
             "\\%s\\tre1.8.0_40full.msi\" file failed: expected=" % RUNTIME_DOWNLOAD_FOLDER),
        ]
        for path, rule, args, expected, text in cases:
            with self.subTest(path=path, args=args, expected=expected):
                self.server.clear_rules()
                self.server.add_rule(path, **rule)
                before = len(self.prefix.read_log())
                code, log = self.run_installer(*args)
                log = log[before:]
                self.assertEqual(expected, code, log[-4000:])
                self.assertIn(text, log)
                self.assertIn(EXIT_RECORD + str(expected - 256), log, "the final clean-up ran")
                self.assertFalse(os.path.exists(self.flag))
                self.assertFalse(os.path.exists(self.runtime), "the final clean-up deletes the packages")

    def test_package_address_with_the_scheme_in_capitals_is_fetched_over_tls(self):
        base = self.server.https_url("/ESD").replace("https://", "HTTPS://")
        self.assertTrue(base.startswith("HTTPS://"))
        self.server.add_rule(DESCRIPTION_PATH, body=description(base))
        code, log = self.run_installer("-download")
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(["https"], [r.scheme for r in self.gets(FULL)])
        self.assertEqual(read(os.path.join(PACKAGES, FULL)), read(self.runtime))

    def test_packages_past_the_size_limit_are_refused_without_filling_the_disk(self):
        cases = [
            # (rule, environment, log text): an announced 5 GiB against the product's limit,
            # and a body without a length that goes past the test build's smaller limit.
            (dict(method="HEAD", body=b"", length=5 * 2 ** 30), {},
             "announced size 5368709120 bytes is past the limit of 536870912 bytes"),
            (dict(body=b"\0" * (3 * 2 ** 20), length=False), {"TDS_TEST_DOWNLOAD_MAX_BYTES": str(2 ** 20)},
             "received size "),
        ]
        for rule, env, text in cases:
            with self.subTest(text=text):
                self.server.clear_rules()
                self.server.clear_requests()
                self.server.add_rule("/ESD/" + FULL, **rule)
                self.prefix.env.update(env)
                before = len(self.prefix.read_log())
                code, log = self.run_installer("-download")
                log = log[before:]
                for name in env:
                    del self.prefix.env[name]
                self.assertEqual(256 - 62, code, log[-4000:])
                self.assertIn(text, log)
                self.assertIn("failed: error 713, detail 223", log)
                self.assertLessEqual(len(self.gets(FULL)), 1, "never tried again")
                self.assertFalse(os.path.exists(self.runtime), "the final clean-up deletes the part")

    def test_german_ui_merges_the_german_then_the_english_then_the_command_line_options(self):
        base = self.server.https_url("/ESD")
        self.server.add_rule(DESCRIPTION_PATH, body=(
            '<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
            '  <information version="1.0" xml:lang="fr"><msi-url>http://elsewhere.example/</msi-url>'
            '<online-options>REBOOT=Force</online-options></information>\n'
            '  <information version="1.0" xml:lang="en"><msi-url>%s</msi-url>'
            '<online-options>ADDLOCAL=ALL EULA=1</online-options><post-status>0</post-status></information>\n'
            '  <information version="1.0" xml:lang="de"><msi-url>%s</msi-url>'
            '<online-options>INSTALLLEVEL=3</online-options><post-status>0</post-status></information>\n'
            '</teko-update>\n' % (base, base)))
        # The package refuses to install: only the options on their way to it matter here.
        self.prefix.env["TDS_TEST_FAIL_INSTALL"] = "1"
        code, log = self.run_installer("/s", "/lang=1031", "AUTO_UPDATE=0")
        self.assertIn('szInstallerOptions = INSTALLLEVEL=3 ADDLOCAL=ALL EULA=1 AUTO_UPDATE="0" ', log)
        self.assertNotIn("REBOOT=Force", log)
        self.assertNotEqual(0, code)

    def test_description_rewritten_after_its_download_is_not_what_is_parsed(self):
        # The test build copies this over tinstall.cfg as soon as the download has closed it.
        rewritten = "<teko-update><information version=\"1.1\"></information></teko-update>\n"
        with open(self.prefix.c("rewritten.cfg"), "w") as f:
            f.write(rewritten)
        self.prefix.env["TDS_TEST_REWRITE_DESCRIPTION"] = r"C:\rewritten.cfg"
        code, log = self.run_installer("-download")
        with open(os.path.join(self.prefix.profile_temp_dir, "tinstall.cfg")) as f:
            self.assertEqual(rewritten, f.read(), "the file was rewritten")
        self.assertEqual(0, code, log[-4000:])
        self.assertNotIn(" cannot be used", log)
        self.assertEqual(read(os.path.join(PACKAGES, FULL)), read(self.runtime), "fetched as the served description says")

    def test_description_without_a_usable_variant_is_a_syntax_error(self):
        self.server.add_rule(DESCRIPTION_PATH, body=(
            '<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
            '  <information version="1.1" xml:lang="en"><msi-url>%s</msi-url></information>\n'
            '</teko-update>\n' % self.server.https_url("/ESD")))
        code, log = self.run_installer("/s")
        self.assertEqual(256 - 62, code, log[-4000:])
        self.assertIn(" cannot be used", log)
        self.assertEqual([], self.gets(FULL), "no package is fetched")
        self.assertIn(EXIT_RECORD + "-62", log)

    def test_busy_server_is_asked_five_times_and_the_empty_package_is_refused(self):
        self.server.add_rule("/ESD/" + FULL, status=503, body="busy")
        self.prefix.env["TDS_TEST_DOWNLOAD_WAIT_UNIT_MS"] = "20"  # the test build's installer only
        code, log = self.run_installer("-download")
        self.assertEqual(256 - 63, code, log[-4000:])
        self.assertEqual(5, len(self.gets(FULL)))
        self.assertIn("!IsFileDownloaded", log)

    def test_unsigned_runtime_package_ends_the_silent_run_at_the_signature_check(self):
        # The test build's digest table also accepts the unsigned runtime package (second row).
        self.server.add_rule("/ESD/" + FULL, body=read(os.path.join(PACKAGES, "unsigned", FULL)))
        code, log = self.run_installer("/s")
        self.assertEqual(256 - 5, code, log[-4000:])
        self.assertNotIn("is corrupt.", log)
        self.assertIn('Integrity verification failed for "', log)
        self.assertIn(EXIT_RECORD + "-5", log, "the final clean-up ran")
        self.assertFalse(os.path.exists(self.runtime), "the rejected package is deleted")

    def test_silent_installation_goes_past_the_signature_check_without_unchecked_transforms_or_patches(self):
        # Windows Installer would load (or fail on) files that no digest or signature covers, and
        # takes every one of these spellings as the property: blanks around "=", any case, quotes.
        spellings = [r"TRANSFORMS=\\unchecked.example\x.mst", r"TRANSFORMS= \\unchecked.example\t.mst",
                     r"PATCH =\\unchecked.example\p.msp", r"Patch = \\unchecked.example\q.msp",
                     r'transforms=":1033;\\unchecked.example\y.mst"', r"PATCH=C:\unchecked.msp",
                     r"INSTALLDIR=C:\unchecked"]
        self.server.add_rule(DESCRIPTION_PATH, body=description(self.server.https_url("/ESD")).replace(
            "ADDLOCAL=ALL", "ADDLOCAL=ALL " + " ".join(spellings) + " REBOOT=ReallySuppress"))
        code, log = self.run_installer("/s")
        # The installation follows (test_silent_install.py checks what it leaves).
        self.assertEqual(0, code, log[-4000:])
        self.assertIn('Verify integrity of "', log)
        self.assertNotIn("Integrity verification failed", log)
        options = [line for line in log.splitlines() if "szInstallerOptions = " in line]
        self.assertTrue(options, "the options are logged")
        self.assertTrue(options[-1].endswith("szInstallerOptions = ADDLOCAL=ALL REBOOT=ReallySuppress"),
                        options[-1])
        for text in ("unchecked", "TRANSFORMS", "transforms", "PATCH", "Patch", "INSTALLDIR"):
            self.assertNotIn(text, options[-1])
        for name in ("TRANSFORMS", "PATCH", "Patch", "transforms", "INSTALLDIR"):
            self.assertIn("WARNING: The installer description's option %s is dropped: " % name, log)


if __name__ == "__main__":
    unittest.main()
