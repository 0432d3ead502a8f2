"""The test packages under Wine's Windows Installer: the runtime package installs
its files and the registration that installed runtimes are detected by, under the
product code that removal uses, and goes again with `msiexec /x`; the failing
variants refuse; the auto-update package installs the registration tool double."""
import json
import os
import unittest

from program import AU_KEY, PACKAGES, RUNTIME_KEY, UNINSTALL_KEY
from wine_prefix import BUILD, WineTestCase, windows_path

ERROR_INSTALL_FAILURE = 1603 & 0xFF  # the shell sees the low byte of a Wine exit code


class Packages(WineTestCase):
    @classmethod
    def setUpClass(cls):
        with open(os.path.join(PACKAGES, "packages.json")) as f:
            cls.manifest = json.load(f)
        super().setUpClass()

    def msiexec(self, *args):
        code, out = self.prefix.run("msiexec", *args, timeout=180)
        return code

    def key_exists(self, key, view=None):
        return self.prefix.reg_query(key, view=view) is not None

    def package(self, variant, name="tre1.8.0_40full.msi"):
        return windows_path(os.path.join(self.manifest["variants"][variant]["dir"], "plain", name))

    def test_runtime_installs_registers_and_is_removed_by_its_product_code(self):
        # The runtime of the installer's width, and the other width's beside it.
        other = "x64" if "x64" in self.manifest["variants"] else "x86"
        for variant, name in (("default", "tre1.8.0_40full.msi"), ("default", "tre1.8.0_40patch.msi"),
                              (other, "tre1.8.0_40full.msi")):
            view = self.manifest["variants"][variant]["bits"]
            program_files = "Program Files (x86)" if view == 32 else "Program Files"
            with self.subTest(variant=variant, package=name):
                code = self.manifest["variants"][variant]["product_code"]
                home = self.prefix.c(program_files, "Teko", "tre1.8.0_40")
                self.assertEqual(0, self.msiexec("/i", self.package(variant, name), "/qn"))

                self.assertEqual("C:\\%s\\Teko\\tre1.8.0_40\\" % program_files,
                                 self.prefix.reg_value(RUNTIME_KEY, "TekoHome", view))
                self.assertEqual("26", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber", view))
                self.assertEqual("1.8.0_40-b26", self.prefix.reg_value(RUNTIME_KEY + r"\MSI", "FullVersion", view))
                for part in (("release",), ("bin", "teko.txt"), ("lib", "teko.properties")):
                    self.assertTrue(os.path.isfile(os.path.join(home, *part)), part)
                self.assertTrue(self.key_exists(UNINSTALL_KEY + code, view), "registered under " + code)

                self.assertEqual(0, self.msiexec("/x", code, "/qn"))
                self.assertFalse(self.key_exists(RUNTIME_KEY, view))
                self.assertFalse(self.key_exists(UNINSTALL_KEY + code, view))
                self.assertFalse(os.path.exists(os.path.join(home, "release")))

    def test_build_27_variant_registers_its_build_number(self):
        self.assertEqual(0, self.msiexec("/i", self.package("b27"), "/qn"))
        self.assertEqual("27", self.prefix.reg_value(RUNTIME_KEY, "BuildNumber"))
        self.assertEqual("1.8.0_40-b27", self.prefix.reg_value(RUNTIME_KEY + r"\MSI", "FullVersion"))

    def test_failing_variants_refuse_to_install_and_leave_nothing(self):
        self.assertEqual(ERROR_INSTALL_FAILURE, self.msiexec("/i", self.package("failing"), "/qn"))
        self.assertFalse(self.key_exists(RUNTIME_KEY))

        # The ordinary package refuses too while the environment asks for it.
        self.prefix.env["TDS_TEST_FAIL_INSTALL"] = "1"
        self.assertEqual(ERROR_INSTALL_FAILURE, self.msiexec("/i", self.package("default"), "/qn"))
        self.assertFalse(self.key_exists(RUNTIME_KEY))
        self.assertFalse(self.key_exists(UNINSTALL_KEY + self.manifest["variants"]["default"]["product_code"]))
        del self.prefix.env["TDS_TEST_FAIL_INSTALL"]
        self.assertEqual(0, self.msiexec("/i", self.package("default"), "/qn"))

    def test_auto_update_package_installs_the_registration_tool_double(self):
        self.assertEqual(0, self.msiexec("/i", windows_path(os.path.join(PACKAGES, "plain", "au.msi")),
                                         "ALLUSERS=1", "/qn"))
        tool_dir = self.prefix.c("Program Files (x86)", "Common Files", "Teko", "Teko Update")
        tool = os.path.join(tool_dir, "taureg.exe")
        self.assertTrue(os.path.isfile(tool))
        self.assertEqual("2.8.40.26", self.prefix.reg_value(AU_KEY, "AUVersion", 32))
        self.assertTrue(self.key_exists(UNINSTALL_KEY + self.manifest["au_product_code"], 32))

        # The double records how it was called and exits with the code the test chose.
        with open(os.path.join(tool_dir, "taureg.exitcode"), "w") as f:
            f.write("3\n")
        code, _ = self.prefix.run(tool, "-r", "tre", "1.8.0_40-b26")
        self.assertEqual(3, code)
        with open(os.path.join(tool_dir, "taureg.log"), "rb") as f:
            record = f.read().decode()
        self.assertIn("-r tre 1.8.0_40-b26\n", record)
        self.assertIn("exit=3\n", record)


if __name__ == "__main__":
    unittest.main()
