"""The shipped program as Windows will load it: a 32-bit GUI executable that asks
for administrator rights and common controls 6, carries its version and strings,
and needs no DLL that Windows does not bring."""
import hashlib
import os
import re
import subprocess
import unittest

from pe_file import RT_MANIFEST, RT_VERSION, PeFile, exported_names, imported_dlls

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BUILDS = {
    "win32": (os.path.join(ROOT, "build", "win32", "tinstall.exe"), 0x14C, "i686-w64-mingw32-objdump"),
    "win64": (os.path.join(ROOT, "build", "win64", "tinstall.exe"), 0x8664, "x86_64-w64-mingw32-objdump"),
}
WINDOWS_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll", "shell32.dll", "shlwapi.dll",
                "ole32.dll", "oleaut32.dll", "comctl32.dll", "comdlg32.dll", "msvcrt.dll", "version.dll",
                "wininet.dll", "urlmon.dll", "msi.dll", "crypt32.dll", "wintrust.dll", "gdiplus.dll",
                "uxtheme.dll", "rpcrt4.dll"}
# The KnownDLLs of every Windows from 7 to 11: Windows maps these from its own folder whatever
# lies beside the exe. Any other library named in the import table is looked for first in the
# exe's folder (a user's Downloads) before the program runs; those are delay-loaded instead
# (cmake/TdsDelayLoad.cmake). comctl32 is redirected to the system's copy by the manifest.
KNOWN_DLLS = {"advapi32.dll", "clbcatq.dll", "comdlg32.dll", "difxapi.dll", "gdi32.dll", "imagehlp.dll",
              "imm32.dll", "kernel32.dll", "msctf.dll", "msvcrt.dll", "normaliz.dll", "nsi.dll", "ole32.dll",
              "oleaut32.dll", "psapi.dll", "rpcrt4.dll", "sechost.dll", "setupapi.dll", "shell32.dll",
              "shlwapi.dll", "user32.dll", "wldap32.dll", "ws2_32.dll"}
MANIFEST_REDIRECTED_DLLS = {"comctl32.dll"}
IMAGE_SUBSYSTEM_WINDOWS_GUI = 2
MAKER_CERTIFICATE = os.path.join(ROOT, "tests", "fixtures", "release", "maker-signer.crt")
TEST_CODE_SIGNING = os.path.join(ROOT, "build", "win64", "generated", "test_code_signing.cpp")


class ProductExecutable(unittest.TestCase):
    def test_both_builds_are_self_contained_gui_programs_for_their_machine(self):
        for name, (path, machine, objdump) in BUILDS.items():
            with self.subTest(build=name):
                exe = PeFile(path)
                self.assertEqual(machine, exe.machine)
                self.assertEqual(name == "win64", exe.is_pe32_plus)
                self.assertEqual(IMAGE_SUBSYSTEM_WINDOWS_GUI, exe.subsystem)
                dlls = imported_dlls(objdump, path)
                self.assertIn("kernel32.dll", dlls)
                self.assertEqual([], [d for d in dlls if d not in WINDOWS_DLLS], "DLLs Windows does not bring")

    def test_import_table_names_only_libraries_windows_takes_from_its_own_folder(self):
        for name, (path, _, objdump) in BUILDS.items():
            with self.subTest(build=name):
                dlls = imported_dlls(objdump, path)
                self.assertIn("kernel32.dll", dlls)
                self.assertEqual([], [d for d in dlls if d not in KNOWN_DLLS | MANIFEST_REDIRECTED_DLLS],
                                 "imports that Windows would look for beside the exe")

    def test_only_the_test_build_reads_test_hooks_from_its_environment(self):
        # A hook such as TDS_TEST_TRUSTED_OWNER would let any program that starts the elevated
        # product choose what it trusts; the test twin must carry them, so the check can fail.
        for name, (path, _, _) in BUILDS.items():
            with self.subTest(build=name):
                with open(path, "rb") as f:
                    data = f.read()
                hooks = sorted(set(m.decode() for m in re.findall(rb"TDS_TEST_[A-Z0-9_]+", data)))
                if name == "win32":
                    self.assertEqual([], hooks, "test hooks in the product")
                else:
                    self.assertIn("TDS_TEST_TRUSTED_OWNER", hooks)

    def test_no_path_of_the_build_machine_is_inside(self):
        # Source paths are relative, to src/ for its own files: the log still names the file
        # of each record, and the same commit built in another folder gives the same bytes.
        absolute_source = re.compile(rb"(?<![\w.-])/(?:[\w.+-]+/)+[\w.+-]+\.(?:c|cc|cpp|h|hpp|inl|rc|rci|obj|o|a)\b")
        for name, (path, _, _) in BUILDS.items():
            with self.subTest(build=name):
                with open(path, "rb") as f:
                    data = f.read()
                for root in sorted({ROOT, os.path.realpath(ROOT)}):
                    for encoded in (root.encode(), root.encode("utf-16-le")):
                        self.assertNotIn(encoded, data)
                self.assertEqual([], sorted({m.decode() for m in absolute_source.findall(data)}))
                self.assertIn(b"\0installer/flow/main_flow_win.cpp\0", data, "file names from src/")

    def test_the_product_stays_under_1_mib(self):
        # With every language, page and picture in (test_resources.py, test_page_resources.py).
        self.assertLess(os.path.getsize(BUILDS["win32"][0]), 1 << 20)

    def test_sponsor_library_double_exports_the_names_the_installer_looks_up(self):
        # In the 32-bit build the Windows calling convention would decorate them ("GetSponsorOffer@4").
        for name, (path, machine, objdump) in BUILDS.items():
            with self.subTest(build=name):
                library = os.path.join(os.path.dirname(path), "doubles", "sponsor", "teko_sp.dll")
                self.assertEqual(machine, PeFile(library).machine)
                self.assertEqual(["DeploySponsor", "GetSponsorOffer"], exported_names(objdump, library))

    def test_manifest_asks_for_administrator_rights_and_common_controls_6(self):
        resources = PeFile(BUILDS["win32"][0]).resources()
        manifests = [data for (kind, ident, _), data in resources.items() if kind == RT_MANIFEST and ident == 1]
        self.assertEqual(1, len(manifests), "exactly one process manifest")
        manifest = manifests[0].decode("utf-8")
        self.assertRegex(manifest, r'requestedExecutionLevel\s+level="requireAdministrator"')
        self.assertRegex(manifest, r'name="Microsoft\.Windows\.Common-Controls"\s+version="6\.0\.0\.0"')

    def test_version_information_names_the_runtime_build(self):
        resources = PeFile(BUILDS["win32"][0]).resources()
        versions = [data for (kind, _, _), data in resources.items() if kind == RT_VERSION]
        self.assertEqual(1, len(versions))
        text = versions[0].decode("utf-16-le", "replace")
        self.assertIn("VS_VERSION_INFO", text)
        self.assertRegex(text, r"OriginalFilename\W+tinstall\.exe")
        self.assertRegex(text, r"FullVersion\W+1\.8\.0_40-b26")

    def test_string_table_holds_the_texts_of_the_first_stages(self):
        strings = PeFile(BUILDS["win32"][0]).string_table()
        self.assertEqual("Teko Install in Progress", strings[118])
        self.assertEqual("Another Teko installation is in progress. \nYou must complete that installation before "
                         "\nyou can run this installer.", strings[119])
        self.assertEqual("Usage: %s {[/h]|[/installurl=URL of configuration file or msi file] "
                         "[/lang=language id]} [/s] [cmdline options for msi installer] ", strings[2003])
        self.assertEqual("Error - Teko Installer", strings[2004])
        self.assertEqual("\nPlease resolve these issues before reinstalling this product.", strings[2022])
        self.assertEqual("This machine does not have enough disk space to install this product.\n\n", strings[2024])
        self.assertTrue(all(re.fullmatch(r"[^\x00]*", s) for s in strings.values()))

    def test_string_table_holds_every_text_the_download_boxes_show(self):
        strings = PeFile(BUILDS["win32"][0]).string_table()
        for status in list(range(400, 416)) + [449] + list(range(501, 506)):
            self.assertTrue(strings.get(status), "no text for HTTP status %d" % status)
        self.assertEqual(1, strings[403].count("%s"), "403 names the help page")
        self.assertEqual("Teko cannot be downloaded to your machine.\nYou are located in an embargoed country.",
                         strings[600])
        self.assertEqual("Export Control - Teko Installer", strings[700])
        self.assertEqual("Server Problem - Teko Installer", strings[702])
        self.assertEqual("Invalid Configuration File Syntax", strings[2011])

    def test_the_sponsor_library_is_accepted_only_with_the_makers_own_certificate(self):
        # The product pins the maker's code-signing certificate (the public part is in the
        # repository); the test build pins the test signer that its build made, and nothing else.
        der = subprocess.run(["openssl", "x509", "-in", MAKER_CERTIFICATE, "-outform", "DER"], check=True,
                             stdout=subprocess.PIPE).stdout
        maker = hashlib.sha256(der).hexdigest().encode()
        with open(TEST_CODE_SIGNING) as f:
            test_signer = re.search(r'kMakerSigningCertificates\[\] = \{"([0-9a-f]{64})"\}', f.read()).group(1).encode()
        contents = {}
        for name, (path, _, _) in BUILDS.items():
            with open(path, "rb") as f:
                contents[name] = f.read()
        self.assertIn(maker, contents["win32"])
        self.assertNotIn(test_signer, contents["win32"])
        self.assertIn(test_signer, contents["win64"])
        self.assertNotIn(maker, contents["win64"])


if __name__ == "__main__":
    unittest.main()
