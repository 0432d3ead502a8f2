"""The sponsor offer end to end: the installer description names the sponsor web
root (SPWEB=) and folder (MSDIR=) in its options and the library's digest; the
fixture server serves the sponsor library double (teko_sp.dll, compressed and
signed like the packages) under that web root. The double records its two calls
and answers with the offer result each test chooses (C:\\sponsor.ini). Each run is
walked by the dialog driver; pictures go to build/results/pictures/<test>."""
import hashlib
import json
import lzma
import os
import re
import shutil

from dialogs import resource_text, window
from program import PACKAGES, RUNTIME_DOWNLOAD_FOLDER, RUNTIME_KEY
from test_download import AU, DESCRIPTION_PATH, FULL, read
from test_interactive import COMPLETE, FOLDER, INCOMPLETE, RUN_BOUND, WELCOME, InteractiveCase, shell_code
from wine_prefix import BUILD, INSTALLER_VIEW, windows_path

SPONSOR = "teko_sp.dll"
SPONSOR_FOLDER = r"C:\SponsorHome"
TAMPER = os.path.join(BUILD, "tamper.exe")
CORRUPT = b"\x5d\x00\x00\x80\x00" + b"\xff" * 4000  # an .lzma header, then nothing that decodes
# The most the sponsor library may uncompress to (product::kMaxUncompressedLibraryBytes).
LIBRARY_LIMIT = 64 * 1024 * 1024


def zeros_past_the_limit():
    """A small stream (some KiB) that uncompresses to one byte more than a library may."""
    return lzma.compress(bytes(LIBRARY_LIMIT + 1), format=lzma.FORMAT_ALONE)


def served_library(variant=""):
    return read(os.path.join(PACKAGES, "sponsor", variant, SPONSOR))


def sha256(data):
    return hashlib.sha256(data).hexdigest()


def sponsor_status(ping):
    found = re.search(r"<evar30>(-?\d+)</evar30>", ping)
    return int(found.group(1)) if found else None


class SponsorCase(InteractiveCase):
    def setUp(self):
        super().setUp()
        self.settings = self.prefix.c("sponsor.ini")
        self.record = self.prefix.c("sponsor_calls.log")
        self.prefix.env["TDS_SPONSOR_SETTINGS"] = r"C:\sponsor.ini"
        self.prefix.env["TDS_SPONSOR_RECORD"] = r"C:\sponsor_calls.log"
        self.library = os.path.join(self.prefix.local_low, "Dovra", "Teko", RUNTIME_DOWNLOAD_FOLDER, SPONSOR)
        self.web_root = self.server.https_url("/sponsor")
        self.serve_library(served_library())

    def serve_library(self, data, digest=None, web_root=None, preference="quest-first"):
        """Serves `data` as the library and a description whose options name the web root and
        the sponsor folder, with `digest` (default: that of `data`) as the library's digest."""
        folder = os.path.join(self.root, "sponsor")
        os.makedirs(folder, exist_ok=True)
        with open(os.path.join(folder, SPONSOR), "wb") as f:
            f.write(data)
        options = "ADDLOCAL=ALL SPWEB=%s MSDIR=%s" % (web_root or self.web_root, SPONSOR_FOLDER)
        with open(os.path.join(self.root, DESCRIPTION_PATH.lstrip("/")), "w") as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n<teko-update>\n'
                    '  <information version="1.0" xml:lang="en">\n'
                    '    <msi-url>%s</msi-url>\n'
                    '    <online-options>%s</online-options>\n'
                    '    <post-status>%s</post-status>\n'
                    '    <sponsor-info>%s</sponsor-info>\n'
                    '    <sponsor-preference>%s</sponsor-preference>\n'
                    '  </information>\n</teko-update>\n'
                    % (self.server.https_url("/ESD"), options, self.server.https_url("/ping"),
                       digest if digest is not None else sha256(data), preference))

    def offer(self, result):
        with open(self.settings, "w") as f:
            f.write("[sponsor]\noffer=%d\n" % result)

    def calls(self):
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            return f.read().splitlines()

    def library_fetches(self):
        return [r for r in self.server.requests if r.method == "GET" and r.path == "/sponsor/" + SPONSOR]

    def install_to_complete(self, *args):
        """Runs the installation with the welcome page's Install; returns the completion pane's controls."""
        self.start(*args)
        self.walk(*window(WELCOME, timeout=120), "click", "1")
        return self.driver.controls(*window(COMPLETE, timeout=RUN_BOUND))

    def close_complete(self):
        self.walk(*window(COMPLETE), "click", "cancel", "gone")
        return self.finish()

    def assert_finished_without_the_library(self, log, code):
        self.assert_nothing_left(log, code)
        self.assertFalse(os.path.exists(self.library), "the final clean-up deletes the library")


    def swap_download_folder(self):
        """Does what any program of the user could: puts a link to a folder of its own, holding
        another validly signed runtime package (build 27) and no library, where the download
        folder was."""
        downloads = os.path.dirname(self.library)
        other = downloads + ".other"
        os.makedirs(other)
        with open(os.path.join(PACKAGES, "packages.json")) as f:
            b27 = json.load(f)["variants"]["b27"]["dir"]
        planted = os.path.join(other, FULL)
        shutil.copy(os.path.join(b27, "plain", FULL), planted)
        os.rename(downloads, downloads + ".checked")
        os.symlink(other, downloads)
        return planted


class SponsorOffer(SponsorCase):
    def test_accepted_extensions_offer_is_deployed_with_the_web_root_after_a_held_library(self):
        self.offer(12)
        self.start()
        # The Change Folder page comes after the checks and before the library's first call
        # and the installation: what was checked is used whatever happens to the downloads now.
        self.walk(*window(WELCOME, timeout=120), "check", "1025", "on", "click", "1", *window(FOLDER, timeout=120))
        checked = self.working_folder_files()
        self.assertEqual(sorted([AU, FULL, SPONSOR]), sorted(checked), "the checked copies")
        library = checked[SPONSOR]
        original = read(library)
        tampered, out = self.prefix.run(TAMPER, windows_path(library))
        self.assertEqual(0, tampered, "every attempt to change the checked library is refused:\n" + out)
        self.assertEqual(original, read(library))
        self.assertEqual(served_library("plain"), original, "checked, uncompressed and signed")
        self.assertEqual([], self.calls(), "not called before the wizard ends")
        planted = self.swap_download_folder()
        planted_bytes = read(planted)

        records = self.walk(*window(FOLDER), "click", "1", *window(COMPLETE, timeout=RUN_BOUND), "controls",
                            *self.driver.picture_words("complete with the extensions offer"))
        complete = {c["id"]: c for c in records[-2]["controls"]}
        self.assertTrue(complete[3049]["visible"], "the sponsor line")
        self.assertEqual(resource_text("en", "IDS_SPONSOR_LINE_EXTENSIONS"), complete[3049]["text"])
        self.assertFalse(complete[3037]["visible"], "no plain success line")
        code, log = self.close_complete()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(["GetSponsorOffer preference=quest-first",
                          "DeploySponsor offer=12 value=" + self.web_root], self.calls())
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "the checked package")
        self.assertIn("First call to teko_sp.dll returned: 12", log)
        self.assertIn("Second call to teko_sp.dll returned: 1", log)
        pings = self.final_pings()
        self.assertEqual(1, len(pings))
        self.assertEqual(0, sponsor_status(pings[0]), "the checks passed")
        # The final clean-up deletes nothing through the link: what it leads to is left as it was.
        self.assertEqual(planted_bytes, read(planted), "the file behind the link")
        self.assertIn("Not deleting", log)
        os.unlink(os.path.dirname(self.library))
        self.assert_finished_without_the_library(log, 0)

    def test_folder_offer_gets_the_folder_and_the_options_preference_wins(self):
        self.offer(8)
        complete = self.install_to_complete("SPONSORPREF=from-the-options")
        self.assertTrue(complete[3037]["visible"], "offer 8 has no text of its own: the plain line")
        self.assertFalse(complete[3049]["visible"])
        code, log = self.close_complete()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(["GetSponsorOffer preference=from-the-options",
                          "DeploySponsor offer=8 value=" + SPONSOR_FOLDER], self.calls())
        self.assertIn("Parsed SPWEB as: " + SPONSOR_FOLDER, log)
        self.assert_finished_without_the_library(log, 0)

    def test_abandoned_offer_ends_the_run_before_anything_is_installed(self):
        self.offer(-2)
        self.start()
        self.walk(*window(WELCOME, timeout=120), "click", "1")
        code, log = self.finish()
        self.assertEqual(shell_code(-2), code, log[-4000:])
        self.assertEqual(["GetSponsorOffer preference=quest-first"], self.calls(), "no second call")
        self.assertIn("Exited install at Sponsor Offer Dialog", log)
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "nothing was installed")
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "the ping of the exit")
        self.assertEqual(0, sponsor_status(pings[0]))
        self.assert_finished_without_the_library(log, -2)

    def test_no_offer_means_no_second_call(self):
        self.offer(0)
        complete = self.install_to_complete()
        self.assertTrue(complete[3037]["visible"])
        self.assertEqual(resource_text("en", "IDS_SETUP_COMPLETE_LINE"), complete[3037]["text"])
        code, log = self.close_complete()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(["GetSponsorOffer preference=quest-first"], self.calls())
        self.assertNotIn("Second call to teko_sp.dll", log)
        self.assert_finished_without_the_library(log, 0)


class SponsorChecks(SponsorCase):
    def test_a_library_that_fails_a_check_is_never_loaded_and_the_installation_goes_on(self):
        signed, unsigned = served_library(), served_library("unsigned")
        other = served_library("other-signer")  # a good signature, not the maker's
        # The maker's name from an authority that no machine trusts, as a program of the user
        # could sign once it added its own root to the user's certificates.
        forged = served_library("untrusted-ca")
        zeros = zeros_past_the_limit()
        cases = [
            # (served bytes, digest in the description, status, log text)
            (unsigned, sha256(signed), -30, "Invalid SP DLL checksum. Disabling SP."),
            (CORRUPT, sha256(CORRUPT), -31, "Uncompressing SP DLL failure.Disabling SP."),
            (zeros, sha256(zeros), -31, "larger than allowed (at most %d bytes)" % LIBRARY_LIMIT),
            (unsigned, sha256(unsigned), -32, "SP Integration failure. Disabling SP."),
            (other, sha256(other), -32, 'is signed by "CN=Other Test Publisher" (certificate '),
            (forged, sha256(forged), -32, "which this machine does not trust"),
        ]
        for data, digest, status, text in cases:
            with self.subTest(status=status, text=text):
                self.server.clear_requests()
                self.offer(12)
                self.serve_library(data, digest)
                self.install_to_complete()
                # A digest mismatch leaves the file for the final clean-up; the others delete it at once.
                self.assertEqual(status == -30, os.path.exists(self.library))
                code, log = self.close_complete()
                self.assertEqual(0, code, log[-4000:])
                self.assertEqual(1, len(self.library_fetches()), "the library was downloaded")
                self.assertEqual([], self.calls(), "never loaded")
                self.assertIn(text, log)
                self.assertEqual(status, sponsor_status(self.final_pings()[0]))
                self.assert_finished_without_the_library(log, 0)
                self.prefix.close_programs()


    def test_a_library_the_server_does_not_have_is_reported_and_the_installation_goes_on(self):
        self.offer(12)
        self.server.add_rule("/sponsor/" + SPONSOR, status=404, body="gone")
        server_problem = resource_text("en", "702")
        self.start()
        self.walk(*window(WELCOME, timeout=120), "click", "1")
        box = self.driver.controls(*window(server_problem, cls="#32770", timeout=120))
        self.assertEqual(resource_text("en", "404"), box[65535]["text"])
        self.walk(*window(server_problem, cls="#32770"), "click", "ok", "gone")
        self.driver.controls(*window(COMPLETE, timeout=RUN_BOUND))
        code, log = self.close_complete()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([], self.calls(), "never loaded")
        self.assertIn("Invalid SP DLL checksum. Disabling SP.", log)
        self.assertEqual(-30, sponsor_status(self.final_pings()[0]))
        self.assert_finished_without_the_library(log, 0)

    def test_download_only_checks_the_library_and_a_missing_one_fails_the_download(self):
        tinstall = os.path.join(BUILD, "tinstall.exe")
        code, _ = self.prefix.run(tinstall, "-download", timeout=RUN_BOUND)
        log = self.prefix.read_log()
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual(served_library(), read(self.library), "left as it was checked")
        self.assertEqual({}, self.working_folder_files(), "the checked copies go with the run")
        self.assertEqual([], self.calls())

        self.server.add_rule("/sponsor/" + SPONSOR, status=404, body="gone")
        before = len(log)
        code, _ = self.prefix.run(tinstall, "-download", timeout=RUN_BOUND)
        log = self.prefix.read_log()[before:]
        self.assertEqual(shell_code(-62), code, log[-4000:])
        self.assertIn("Download failed: from=", log)
        self.assertEqual([], self.calls())


class NoSponsorLibrary(SponsorCase):
    """Runs in which the library is neither downloaded nor called. The runtime package
    refuses to install (TDS_TEST_FAIL_INSTALL), which keeps each run short: the offer
    would have come before the installation."""

    def assert_no_library(self, *args, silent=False):
        self.server.clear_requests()
        self.offer(-2)  # a call would end the run with -2
        self.prefix.env["TDS_TEST_FAIL_INSTALL"] = "1"
        before = len(self.prefix.read_log())
        if silent:
            code, _ = self.prefix.run(os.path.join(BUILD, "tinstall.exe"), *args, timeout=RUN_BOUND)
        else:
            self.start(*args)
            self.walk(*window(WELCOME, timeout=120), "click", "1", *window(INCOMPLETE, timeout=120),
                      "key", "esc", "gone")
            code = self.installer.wait(RUN_BOUND)
        log = self.prefix.read_log()[before:]
        self.assertEqual(shell_code(1603), code, log[-4000:])
        self.assertEqual([], self.library_fetches(), "not downloaded")
        self.assertEqual([], self.calls(), "not called")
        self.assertNotIn("teko_sp.dll", log)
        self.assertEqual(-1, sponsor_status(self.final_pings()[0]), "the checks did not run")
        self.prefix.close_programs()
        return log

    def test_registry_switch_silent_run_foreign_web_root_and_proxy_authentication(self):
        with self.subTest("SPONSORS=DISABLE"):
            self.prefix.import_reg('[HKEY_LOCAL_MACHINE\\SOFTWARE\\TekoSoft]\n"SPONSORS"="DISABLE"\n')
            self.assert_no_library()
            self.prefix.run("reg", "delete", r"HKLM\SOFTWARE\TekoSoft", "/v", "SPONSORS", "/f",
                            "/reg:%d" % INSTALLER_VIEW)
            self.assertIsNone(self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft", "SPONSORS"))
        with self.subTest("SPONSORS=0 among the options"):
            self.assert_no_library("SPONSORS=0")
        with self.subTest("silent"):
            self.assert_no_library("/s", silent=True)
        with self.subTest("web root outside the maker's hosts"):
            port = self.server.https_port
            self.serve_library(served_library(), web_root="https://sponsor.example:%d/sponsor" % port)
            self.assert_no_library()
            self.serve_library(served_library())
        with self.subTest("proxy authentication at the reachability check"):
            self.server.add_rule(DESCRIPTION_PATH, method="HEAD", status=407, body="auth", times=1)
            self.assertIn("Resource is unreachable: ProxyAuthRequired", self.assert_no_library())
