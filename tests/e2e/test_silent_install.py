"""Stages 23 to 27 under Wine: a silent run against the fixture update server installs
the runtime package through Windows Installer, then the auto-update component with
msiexec.exe, registers the runtime with the update tool and cleans up; a refused
runtime package ends the run with Windows Installer's code and the runtime
configuration file as it was."""
import glob
import json
import os
import time
import unittest

from program import AU_KEY, EXIT_RECORD, PACKAGES, PROGRAM_FILES, RUNTIME_DOWNLOAD_FOLDER, RUNTIME_KEY, TINSTALL, UNINSTALL_KEY
from served import ServedTestCase
from test_download import AU, BUILD, DESCRIPTION_PATH, FULL, read, serve_packages
from test_first_stages import IN_PROGRESS
from wine_prefix import wait_until, windows_path

SHELL_1603 = 1603 & 0xFF  # the shell sees the low byte of the exit code


class SilentInstall(ServedTestCase):
    four_digit_ports = True

    @classmethod
    def serve(cls, server):
        # The pings go to the fixture as well (the maker's host with a four-digit port).
        serve_packages(cls.root, server, post_status=server.https_url("/ping"))
        server.add_rule("/ping", method="POST", body="<response/>")

    def setUp(self):
        super().setUp()
        teko = os.path.join(self.prefix.local_low, "Dovra", "Teko")
        self.flag = os.path.join(teko, "TEKO_INSTALL_FLAG")
        self.runtime_package = os.path.join(teko, RUNTIME_DOWNLOAD_FOLDER, FULL)
        self.au_package = os.path.join(teko, "AU", AU)
        self.update_dir = self.prefix.c("Program Files (x86)", "Common Files", "Teko", "Teko Update")
        self.runtime_dir = self.prefix.c(PROGRAM_FILES, "Teko", "tre1.8.0_40")
        self.runtime_file = self.prefix.c("ProgramData", "Corvane", "Teko", "teko.settings.cfg")
        self.prefix.set_description_url(self.server.https_url(DESCRIPTION_PATH))

    def run_installer(self, *args):
        code, _ = self.prefix.run(TINSTALL, *args, timeout=400)
        return code, self.prefix.read_log()

    def taureg_log(self):
        path = os.path.join(self.update_dir, "taureg.log")
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    def assert_cleaned_up(self, log, code):
        self.assertIn(EXIT_RECORD + str(code), log, "the final clean-up ran")
        self.assertFalse(os.path.exists(self.runtime_package), "the runtime package is deleted")
        self.assertFalse(os.path.exists(self.au_package), "au.msi is deleted")
        self.assertFalse(os.path.exists(self.flag))
        self.assertIsNone(self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft", "InstallStatus"))
        self.assertIsNone(self.prefix.reg_query(r"HKLM\SOFTWARE\TekoSoft\SilentInstall"),
                          "the SilentInstall key is deleted")

    @staticmethod
    def installer_options(log):
        """The runtime package's options as the run logged them."""
        return [line for line in log.splitlines() if "szInstallerOptions = " in line][-1]

    def final_pings(self):
        return [r.body.decode("latin-1") for r in self.server.requests
                if r.method == "POST" and r.path == "/ping" and r.header("User-Agent") == "tupdate"]

    def test_clean_machine_gets_the_runtime_and_the_auto_update_component(self):
        self.server.clear_requests()
        code, log = self.run_installer("/s")
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"))
        self.assertEqual("1.8.0_40-b26", self.prefix.reg_value(RUNTIME_KEY + r"\MSI", "FullVersion"))
        for name in ("release", os.path.join("bin", "teko.txt"), os.path.join("lib", "teko.properties")):
            self.assertTrue(os.path.exists(os.path.join(self.runtime_dir, name)), name)
        self.assertIn("szInstallerOptions = ", log)
        self.assertIn("ADDLOCAL=ALL", log)
        self.assertEqual("2.8.40.26", self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        self.assertIn("Auto Update is enabled", log)
        self.assertEqual("", self.prefix.reg_value(AU_KEY, "TestDisableProperty", 32), "no DISABLE")
        taureg = self.taureg_log()
        self.assertIsNotNone(taureg, "the update tool ran")
        self.assertIn(" -r tre 1.8.0_40-b26", taureg)
        self.assert_cleaned_up(log, 0)
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "one final ping")
        for field in ("<products>;tre|0~32bit</products>", "<evar26>0</evar26>", "<evar2>1.8.0_40-b26</evar2>",
                      "<evar42>YY</evar42>"):
            self.assertIn(field, pings[0])

    def registered_sources(self):
        """The folders that Windows Installer keeps as the installed products' sources."""
        _, out = self.prefix.run("reg", "query", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Installer"
                                    r"\UserData", "/s")
        sources = []
        for line in out.splitlines():
            parts = line.split(None, 2)
            if len(parts) == 3 and parts[0] == "InstallSource":
                sources.append(parts[2].strip())
        return sources

    def cached_packages(self):
        """The packages in the package cache of this release, whatever the runtime's width."""
        return sorted(os.path.basename(p) for p in glob.glob(
            self.prefix.c("ProgramData", "Corvane", "Teko", "installcache*", "1.8.0_40", "*")))

    def test_the_installed_packages_stay_in_the_package_cache_as_their_source(self):
        code, log = self.run_installer("/s")
        self.assertEqual(0, code, log[-4000:])
        sources = self.registered_sources()
        self.assertEqual(2, len(sources), "the runtime and the auto-update component: %s" % sources)
        for source in sources:
            # The runtime's patch cache folder, for the runtime's width.
            self.assertRegex(source, r"^C:\\ProgramData\\Corvane\\Teko\\installcache(_x64)?\\1\.8\.0_40\\?$")
        folder = self.prefix.c(*sources[0].rstrip("\\").split("\\")[1:])
        self.assertEqual(sorted([AU, FULL]), sorted(os.listdir(folder)))
        with open(os.path.join(PACKAGES, "packages.json")) as f:
            variants = json.load(f)["variants"]
        plain = [read(os.path.join(v["dir"], "plain", FULL)) for v in variants.values()]
        self.assertIn(read(os.path.join(folder, FULL)), plain, "the checked, uncompressed package")
        self.assertEqual(read(os.path.join(PACKAGES, "plain", AU)), read(os.path.join(folder, AU)))
        self.assertIn("The package is installed from " + sources[0].rstrip("\\"), log)
        self.assert_cleaned_up(log, 0)

    def test_a_package_cache_that_leads_elsewhere_is_not_used_and_nothing_is_written_there(self):
        # Any user may make folders under ProgramData: here links to a folder of that user's.
        teko = self.prefix.c("ProgramData", "Corvane", "Teko")
        os.makedirs(teko, exist_ok=True)
        elsewhere = self.prefix.c("users", "elsewhere")
        os.makedirs(elsewhere)
        for name in ("installcache", "installcache_x64"):
            os.symlink(elsewhere, os.path.join(teko, name))
        code, log = self.run_installer("/s")
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual([], os.listdir(elsewhere), "nothing written where the links lead")
        self.assertIn("is installed from where it is, not from C:\\ProgramData\\Corvane\\Teko\\installcache", log)
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "installed all the same")
        self.assert_cleaned_up(log, 0)

    def test_auto_update_switched_off_still_installs_and_registers_the_component(self):
        self.server.clear_requests()
        code, log = self.run_installer("/s", "AUTO_UPDATE=Disable")
        self.assertEqual(0, code, log[-4000:])
        # The runtime package is told, and the runtime keeps the choice in its configuration.
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"))
        self.assertIn('AUTO_UPDATE="Disable"', self.installer_options(log))
        with open(self.runtime_file, "rb") as f:
            self.assertIn(b"AUTO_UPDATE=Disable\n", f.read())
        # The component is installed all the same, switched off by DISABLE=1 (given with no
        # blank after the package path, as msiexec has always been called here).
        self.assertIn("Auto Update is disabled via configuration settings", log)
        self.assertNotIn("Auto Update is enabled", log)
        self.assertIn('au.msi"DISABLE=1 ALLUSERS=1 /qn', log)
        self.assertEqual("2.8.40.26", self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        self.assertEqual("1", self.prefix.reg_value(AU_KEY, "TestDisableProperty", 32))
        # and the runtime is registered with its update tool.
        taureg = self.taureg_log()
        self.assertIsNotNone(taureg, "the update tool ran")
        self.assertIn(" -r tre 1.8.0_40-b26", taureg)
        self.assert_cleaned_up(log, 0)
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "one final ping")
        for field in ("<products>;tre|0~32bit</products>", "<evar26>0</evar26>"):
            self.assertIn(field, pings[0])

    def test_refused_runtime_package_ends_with_its_code_and_the_old_runtime_configuration(self):
        os.makedirs(os.path.dirname(self.runtime_file))
        before = b"eula=1\r\nWEB_ANALYTICS=Disable\r\n"
        with open(self.runtime_file, "wb") as f:
            f.write(before)
        self.prefix.env["TDS_TEST_FAIL_INSTALL"] = "1"
        self.server.clear_requests()
        code, log = self.run_installer("/s", "AUTO_UPDATE=0", "SPONSORS=0")
        self.assertEqual(SHELL_1603, code, log[-4000:])
        with open(self.runtime_file, "rb") as f:
            self.assertEqual(before, f.read(), "the runtime configuration file is restored")
        # The refusing package leaves no status values, so reading them fails with 2.
        self.assertIn("GetMSIStatus() failed.  Return Code: 2", log)
        self.assertNotIn("ClearMSIStatus() after get failed", log)
        self.assertIsNone(self.prefix.reg_value(r"HKLM\SOFTWARE\TekoSoft", "MSIStatusError"))
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "nothing was installed")
        self.assertIsNone(self.prefix.reg_value(AU_KEY, "AUVersion", 32), "no auto-update after a failure")
        self.assertIsNone(self.taureg_log())
        self.assert_cleaned_up(log, 1603)
        # The earlier installation's runtime configuration switched the pings off.
        self.assertEqual([], self.final_pings())
        self.assertIn("Pings disabled.", log)

    def test_refused_runtime_package_is_reported_with_its_code(self):
        self.prefix.env["TDS_TEST_FAIL_INSTALL"] = "1"
        self.server.clear_requests()
        # A method with quotes stays one value wherever it goes: no property of its own.
        code, log = self.run_installer("/s", "EULA=1", '/installmethod=x" EVILPROP="1')
        self.assertEqual(SHELL_1603, code, log[-4000:])
        self.assertEqual([], self.cached_packages(), "a package that did not install is not kept")
        options = [line for line in log.splitlines() if "szInstallerOptions = " in line][-1]
        self.assertIn('/installmethod="x"" EVILPROP=""1"', options)
        self.assertIn(' METHOD="x"" EVILPROP=""1" ', options)
        self.assertNotIn(' EVILPROP="1', options)
        self.assertIn("Writing to the runtime config file.", log, "the options were exported before the attempt")
        self.assertFalse(os.path.exists(self.runtime_file), "and taken back: there was no file before")
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "the failure is reported once")
        self.assertIn("<products>;tre|1603~32bit</products>", pings[0])
        self.assertIn("<evar26>-99</evar26>", pings[0], "no auto-update after a failure")
        self.assertIn("<evar7>x&quot; EVILPROP=&quot;1</evar7>", pings[0])

    def test_runtime_configuration_that_cannot_be_written_stops_before_the_installation(self):
        os.makedirs(self.runtime_file)  # a folder where the file should go
        code, log = self.run_installer("/s", "AUTO_UPDATE=0")
        self.assertEqual(256 - 80, code, log[-4000:])
        self.assertIn("Error occurred while exporting configuration settings. Exiting installer.", log)
        self.assertIsNone(self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "nothing was installed")
        self.assert_cleaned_up(log, -80)

    def install_auto_update(self, folder):
        package = os.path.join(PACKAGES, folder, "plain", AU)
        code, out = self.prefix.run("msiexec", "/i", windows_path(package), "/qn", timeout=180)
        self.assertEqual(0, code, out)

    def schedule(self, *args):
        code, out = self.prefix.run(os.path.join(BUILD, "au_schedule.exe"), *args)
        self.assertEqual(0, code, out)
        return out.strip()

    def test_schedule_of_an_older_auto_update_component_survives_the_upgrade(self):
        self.install_auto_update("au-2.8.35.0")
        self.assertEqual("2.8.35.0", self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        self.schedule("set", "4", "13", "37")
        code, log = self.run_installer("/s")
        self.assertEqual(0, code, log[-4000:])
        self.assertEqual("2.8.40.26", self.prefix.reg_value(AU_KEY, "AUVersion", 32), "the component was upgraded")
        self.assertEqual("4 13 37 found", self.schedule("get"), "the user's schedule is kept")
        self.assertIn(" -r tre 1.8.0_40-b26", self.taureg_log() or "")
        self.assert_cleaned_up(log, 0)

    def test_current_auto_update_component_is_left_untouched(self):
        self.install_auto_update("")
        self.schedule("set", "2", "8", "5")
        self.server.clear_requests()
        code, log = self.run_installer("/s")
        self.assertEqual(0, code, log[-4000:])
        self.assertIn("AU is not upgradable - Installed version >= the bundled version.", log)
        self.assertEqual("2.8.40.26", self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        self.assertEqual("2 8 5 found", self.schedule("get"))
        self.assertIsNone(self.taureg_log(), "no new registration")
        self.assert_cleaned_up(log, 0)
        self.assertIn("<evar26>-2</evar26>", self.final_pings()[0], "the ping says the component was kept")


    def test_runtime_configuration_of_an_earlier_installation_is_written_back_with_the_new_options(self):
        os.makedirs(os.path.dirname(self.runtime_file))
        with open(self.runtime_file, "wb") as f:
            f.write(b"# written by an earlier installation\r\neula=1\r\n")
        code, log = self.run_installer("/s", "AUTO_UPDATE=0", "STATIC=1")
        self.assertEqual(0, code, log[-4000:])
        with open(self.runtime_file, "rb") as f:
            written = f.read().decode("latin-1")
        lines = set(written.replace("\r\n", "\n").split("\n")) - {""}
        # STATIC is an installation option, not one the runtime keeps.
        self.assertEqual({"EULA=1", "AUTO_UPDATE=0"}, lines, written)

    def register_older_family(self):
        self.prefix.import_reg('[HKEY_LOCAL_MACHINE\\SOFTWARE\\TekoSoft\\Teko Runtime Environment\\1.7.0_80]\n'
                               '"TekoHome"="C:\\\\tre7"\n')

    def test_upgrade_from_an_older_family_reports_the_replaced_version_and_switches_baselines_off(self):
        self.register_older_family()
        self.prefix.env["TDS_TEST_FROMVERSIONFULL"] = "1.7.0_80-b15"
        self.server.clear_requests()
        code, log = self.run_installer("/s", "DYNAMICBASELINEOFF=1", "AUTO_UPDATE=0")
        self.assertEqual(0, code, log[-4000:])
        self.assertIn("This is a Family Upgrade install", log)
        self.assertIn("Upgrade install and Security level >2, show the Med->High Security text", log)
        self.assertNotIn("WEB_TEKO_SECURITY_LEVEL set to MED/2", log)
        with open(os.path.join(self.runtime_dir, "lib", "deployment.properties"), "rb") as f:
            self.assertEqual(b"deployment.baseline.url=\n", f.read(), "dynamic baselines are off")
        self.assertNotIn("Attempt to Disable Dynamic Baselines FAILED.", log)
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "one final ping")
        self.assertIn("<evar33>1.7.0_80-b15</evar33>", pings[0], "the version the package says it replaced")

    def test_medium_security_level_and_an_empty_replaced_version(self):
        self.register_older_family()
        self.server.clear_requests()
        code, log = self.run_installer("/s", "WEB_TEKO_SECURITY_LEVEL=M", "AUTO_UPDATE=0")
        self.assertEqual(0, code, log[-4000:])
        self.assertIn("WEB_TEKO_SECURITY_LEVEL set to MED/2", log)
        self.assertNotIn("Med->High", log)
        self.assertIn("No old TRE version found for the same release", log)
        self.assertFalse(os.path.exists(os.path.join(self.runtime_dir, "lib", "deployment.properties")),
                         "baselines are left alone without DYNAMICBASELINEOFF")
        pings = self.final_pings()
        self.assertEqual(1, len(pings), "one final ping")
        self.assertIn("<evar33>1.7.0_80</evar33>", pings[0], "the older family found before the installation")


    def test_second_run_removes_the_installed_copy_of_this_build_and_installs_again(self):
        code, log = self.run_installer("/s", "AUTO_UPDATE=0")
        self.assertEqual(0, code, log[-4000:])
        code, log = self.run_installer("/s", "AUTO_UPDATE=0")
        self.assertEqual(0, code, log[-4000:])
        second = log[log.rindex("Existing build: "):]
        self.assertTrue(second.startswith("Existing build: 26 is same/older than current build: 26"), second[:200])
        with open(os.path.join(PACKAGES, "packages.json")) as f:
            product_code = json.load(f)["variants"]["default"]["product_code"]
        self.assertIn("msiexec.exe\" /x %s /qn" % product_code, second)
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), "installed again")
        self.assertTrue(os.path.exists(os.path.join(self.runtime_dir, "release")))
        self.assert_cleaned_up(second, 0)

    def test_installer_killed_during_the_installation_does_not_block_the_next_run(self):
        # Every message says what the test saw: where the killed run was, what it left running
        # and registered, and what the next run did (the kill lands wherever the run is by then).
        saw = []
        started = time.time()
        installer = self.prefix.start(TINSTALL, "/s", "AUTO_UPDATE=0")
        # Killed as soon as Windows Installer has begun to copy the runtime's files.
        self.assertTrue(wait_until(lambda: os.path.exists(self.runtime_dir), seconds=120, step=0.01),
                        "the installation never started")
        still_running = installer.poll() is None
        installer.kill()  # the Wine process dies without any clean-up of its own
        installer.wait(10)
        killed_log = self.prefix.read_log()
        saw.append("killed %.2f s after the start, %s" % (
            time.time() - started, "while at work" if still_running else "after it had ended"))
        saw.append("its last records:\n" + "\n".join(killed_log.splitlines()[-8:]))
        saw.append("left running: %s" % self.prefix.processes())
        runtime = self.prefix.reg_query(RUNTIME_KEY)
        saw.append("left registered: the release key %r, the uninstall entry %r, AUVersion %r" % (
            runtime, self.prefix.reg_value(UNINSTALL_KEY + self.runtime_product_code(), "DisplayVersion"),
            self.prefix.reg_value(AU_KEY, "AUVersion", 32)))
        self.assertTrue(still_running, "the installer had ended before it was killed:\n" + "\n".join(saw))

        code, log = self.run_installer("/s", "AUTO_UPDATE=0")
        next_run = log[len(killed_log):]
        saw.append("the next run ended with %d; its records:\n%s" % (code, next_run[-3000:]))
        said = "\n".join(saw)
        self.assertNotIn(IN_PROGRESS, next_run, said)
        self.assertEqual(0, code, said)
        if runtime is not None and "BuildNumber" not in runtime:
            # Wine runs Windows Installer inside the killed process, so the package's registry
            # writes can stop half done (on Windows the Installer service, not the killed
            # process, makes them). A release key without its build reads as a newer build.
            self.assertIn("A newer TRE  build already exists. Exit install", next_run, said)
            return
        self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"), said)
        self.assert_cleaned_up(next_run, 0)

    def runtime_product_code(self):
        with open(os.path.join(PACKAGES, "packages.json")) as f:
            return json.load(f)["variants"]["default"]["product_code"]


if __name__ == "__main__":
    unittest.main()
