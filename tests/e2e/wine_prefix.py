"""A fresh Wine prefix for end-to-end tests, copied from the build's template.

Programs run with their output in files (Wine's helper processes keep inherited
output open long after the program ended) and under a time limit.
"""
import os
import pwd
import shutil
import subprocess
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
WINELIB = os.path.join(ROOT, "tests", "wine", "winelib.sh")
WINE64 = "/usr/lib/wine/wine64"
# The owner of every file under Wine.
WINE_USER_SID = "S-1-5-21-0-0-0-1000"
WINESERVER = "/usr/lib/wine/wineserver64" if os.path.exists("/usr/lib/wine/wineserver64") else "wineserver"
# The build whose installer the end-to-end tests run: the 32-bit test build, the
# product's width (TDS_BUILD_DIR names another).
BUILD = os.environ.get("TDS_BUILD_DIR", os.path.join(ROOT, "build", "win32-test"))
TEMPLATE = os.path.join(BUILD, "wine-template")


def program_bits(path):
    """32 or 64: the width of a Windows program, from its PE header."""
    with open(path, "rb") as f:
        header = f.read(4096)
    pe = int.from_bytes(header[0x3C:0x40], "little")
    machine = int.from_bytes(header[pe + 4:pe + 6], "little")
    return {0x14C: 32, 0x8664: 64}[machine]


# The registry view that the installer under test reads and writes under
# HKLM\SOFTWARE: that of its width, as Windows gives a 32-bit process the 32-bit view.
INSTALLER_VIEW = program_bits(os.path.join(BUILD, "tinstall.exe")) if os.path.exists(
    os.path.join(BUILD, "tinstall.exe")) else 32
USER = pwd.getpwuid(os.getuid()).pw_name  # Wine names the profile after the Unix user


# How a prefix is set up for dialogs.
DIALOGS_REG = os.path.join(ROOT, "tests", "wine", "dialogs.reg")


def windows_path(unix_path):
    """A Unix path as Wine's Z: drive shows it."""
    return "Z:" + unix_path.replace("/", "\\")


def ensure_template():
    subprocess.run(["bash", "-c", 'source "$0"; wine_template_ensure "$1"', WINELIB, TEMPLATE],
                   check=True, stdin=subprocess.DEVNULL)


class Display:
    """A private Xvfb display: Wine needs one even for hidden windows."""

    def __init__(self):
        self.process = None
        self.name = os.environ.get("DISPLAY")
        if self.name:
            return
        # Xvfb picks a free display number itself and writes it once it listens, so
        # two test runs started together never share one server.
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                                         "-nolisten", "tcp"], pass_fds=(write_end,),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()  # empty when Xvfb ends without a display
        if not number:
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        if self.process:
            self.process.terminate()
            self.process.wait(10)


class WinePrefix:
    def __init__(self, display):
        ensure_template()
        self.path = tempfile.mkdtemp(prefix="tds-e2e.")
        subprocess.run(["cp", "-a", TEMPLATE + "/.", self.path + "/"], check=True)
        os.remove(os.path.join(self.path, ".complete"))
        self.env = dict(os.environ, WINEPREFIX=self.path, WINEDEBUG="-all", WINEARCH="win64",
                        WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY=display.name)
        # Wine keeps no owners or access lists on disk: every file is the Wine user's,
        # whom the test build's installer then trusts as it trusts Administrators.
        self.env["TDS_TEST_TRUSTED_OWNER"] = WINE_USER_SID
        self.background = []

    # Folders of the prefix's user, as Unix paths.
    def c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    @property
    def temp_dir(self):
        return self.c("users", USER, "Temp")

    @property
    def profile_temp_dir(self):
        """The temporary folder that Windows makes in a profile, where the elevated installer
        keeps its own files whatever TEMP says (Wine's TEMP is the profile's Temp instead)."""
        return self.c("users", USER, "AppData", "Local", "Temp")

    @property
    def local_low(self):
        return self.c("users", USER, "AppData", "LocalLow")

    @property
    def log_path(self):
        return os.path.join(self.temp_dir, "tusched.log")

    def read_log(self):
        try:
            with open(self.log_path, "rb") as f:
                return f.read().decode("utf-8", "replace")
        except FileNotFoundError:
            return ""

    def run(self, program, *args, timeout=120):
        """Runs a Windows program to its end; returns (exit code as the shell sees it, output)."""
        out = tempfile.NamedTemporaryFile(prefix="tds-out.", delete=False)
        try:
            code = subprocess.call([WINE64, program, *args], env=self.env, stdout=out, stderr=subprocess.STDOUT,
                                   stdin=subprocess.DEVNULL, timeout=timeout)
            out.close()
            with open(out.name, "rb") as f:
                return code, f.read().decode("utf-8", "replace")
        finally:
            out.close()
            os.unlink(out.name)

    def start(self, program, *args, output=None, cwd=None):
        """Starts a Windows program and leaves it running; its output goes to the file `output` when given,
        and it starts in the folder `cwd` when given."""
        sink = open(output, "wb") if output else subprocess.DEVNULL
        try:
            process = subprocess.Popen([WINE64, program, *args], env=self.env, stdout=sink,
                                       stderr=subprocess.STDOUT if output else subprocess.DEVNULL,
                                       stdin=subprocess.DEVNULL, cwd=cwd)
        finally:
            if output:
                sink.close()
        self.background.append(process)
        return process

    def reg_add(self, key, name, kind, data, view=None):
        """Adds a value in a registry view (default: the installer's)."""
        code, out = self.run("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f",
                             "/reg:%d" % (view or INSTALLER_VIEW))
        if code != 0:
            raise RuntimeError("reg add failed: " + out)

    def import_reg(self, text, view=None):
        """Imports registry entries given in .reg syntax (REGEDIT4) in one Wine run, into a
        registry view (default: the installer's): a 32-bit registry editor writes the
        32-bit view of HKLM\\SOFTWARE, as a 32-bit program's own set-up would."""
        path = os.path.join(self.path, "import.reg")
        with open(path, "w", encoding="latin-1", newline="\r\n") as f:
            f.write("REGEDIT4\n\n" + text.strip() + "\n")
        editor = r"C:\windows\syswow64\regedit.exe" if (view or INSTALLER_VIEW) == 32 else "regedit"
        code, out = self.run(editor, "/S", windows_path(path))
        os.remove(path)
        if code != 0:
            raise RuntimeError("regedit failed: " + out)

    def setup_gui(self, dpi=None):
        """Dialogs as a person sees them on Windows (tests/wine/dialogs.reg): Wine draws the
        captions itself (there is no window manager on the test display), Japanese, Korean
        and Chinese faces come from the host's CJK font, and `dpi` (144, 192) sets the
        display's scaling."""
        with open(DIALOGS_REG, encoding="latin-1") as f:
            text = f.read().replace("REGEDIT4", "", 1)
        if dpi:
            for key in (r"HKEY_LOCAL_MACHINE\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts",
                        r"HKEY_CURRENT_USER\Control Panel\Desktop"):
                text += '\n[%s]\n"LogPixels"=dword:%08x\n' % (key, dpi)
        # Settings of Wine itself, which it reads in the 64-bit view.
        self.import_reg(text, view=64)

    def set_description_url(self, url, view=None):
        """Where the installer fetches its description (InstallerXmlURL, in its registry view)."""
        self.import_reg('[HKEY_LOCAL_MACHINE\\SOFTWARE\\TekoSoft]\n"InstallerXmlURL"="%s"\n' % url, view)

    def set_user_proxy(self, address):
        """The user's own proxy setting (Internet Options), as any program of the user can make it."""
        self.import_reg('[HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings]\n'
                        '"ProxyEnable"=dword:00000001\n"ProxyServer"="%s"\n"ProxyOverride"=""\n' % address)

    def set_machine_proxy(self, address, bypass=""):
        """The machine's proxy, as "netsh winhttp set proxy" keeps it, in both registry views
        (a 32-bit program on 64-bit Windows may read its own)."""
        def counted(text):
            data = text.encode("ascii")
            return len(data).to_bytes(4, "little") + data
        # The setting's version, a change counter, flags (direct and named proxy), the lists.
        blob = ((0x18).to_bytes(4, "little") + (0).to_bytes(4, "little") + (3).to_bytes(4, "little") +
                counted(address) + counted(bypass))
        for view in (32, 64):
            code, out = self.run("reg", "add", r"HKLM\Software\Microsoft\Windows\CurrentVersion\Internet Settings"
                                 r"\Connections", "/v", "WinHttpSettings", "/t", "REG_BINARY", "/d", blob.hex(),
                                 "/f", "/reg:%d" % view)
            if code != 0:
                raise RuntimeError("reg add failed: " + out)

    def _reg_query(self, args):
        """The output of `reg query ARGS`, or None when it reports the key or value missing.
        A run that does neither (reg.exe ending abnormally) is tried again, then raised, so
        that a test never mistakes a failed query for a missing value."""
        for _ in range(3):
            code, out = self.run("reg", "query", *args)
            if code == 0:
                return out
            if "Unable to find" in out:
                return None
        raise RuntimeError("reg query %s failed (%d): %s" % (" ".join(args), code, out))

    def reg_query(self, key, name=None, view=None):
        """The output of reg query for a key (and value), in one registry view (default: the
        installer's); None when it does not exist."""
        return self._reg_query([key] + (["/v", name] if name else []) + ["/reg:%d" % (view or INSTALLER_VIEW)])

    def reg_value(self, key, name, view=None):
        """A value's data as `reg query` prints it in one registry view (default: the installer's),
        or None when the key or value is missing."""
        view = view or INSTALLER_VIEW
        for _ in range(3):
            out = self._reg_query([key, "/v", name, "/reg:%d" % view])
            if out is None:
                return None
            for line in out.splitlines():
                parts = line.split(None, 2)
                if len(parts) >= 2 and parts[0] == name and parts[1].startswith("REG_"):
                    return parts[2].strip() if len(parts) == 3 else ""
        raise RuntimeError("reg query found %s\\%s but printed no value: %r" % (key, name, out))

    def map_drive(self, letter, unix_dir):
        link = os.path.join(self.path, "dosdevices", letter.lower() + ":")
        if os.path.lexists(link):
            os.remove(link)
        os.symlink(unix_dir, link)

    def processes(self):
        """The command lines of the programs running in this prefix now, Wine's own services included."""
        mark = ("WINEPREFIX=" + self.path).encode()
        found = []
        for pid in os.listdir("/proc"):
            if not pid.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % pid, "rb") as f:
                    if mark not in f.read().split(b"\0"):
                        continue
                with open("/proc/%s/cmdline" % pid, "rb") as f:
                    found.append(f.read().replace(b"\0", b" ").decode("utf-8", "replace").strip())
            except OSError:
                continue  # ended meanwhile
        return found

    def close_programs(self):
        """Ends the prefix's Wine processes (a mapped drive can then be taken away)."""
        subprocess.call([WINESERVER, "-k"], env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                        timeout=30)

    def close(self):
        for process in self.background:
            if process.poll() is None:
                process.kill()
                process.wait(10)
        self.close_programs()
        shutil.rmtree(self.path, ignore_errors=True)


def wait_until(predicate, seconds=20.0, step=0.05):
    deadline = time.time() + seconds
    while time.time() < deadline:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


class WineTestCase(unittest.TestCase):
    """A test case whose tests each get a fresh prefix (self.prefix) on one display per class."""

    @classmethod
    def setUpClass(cls):
        cls.display = Display()

    @classmethod
    def tearDownClass(cls):
        cls.display.close()

    def setUp(self):
        self.prefix = WinePrefix(self.display)

    def tearDown(self):
        self.prefix.close()


def run_gtest_program(prefix, program, report_dir, env=None, timeout=240):
    """Runs a Windows GoogleTest program in `prefix`; returns (exit code, output, names of failed cases).
    Its report is also left in $TDS_RESULTS_DIR, so the run's summary counts its cases."""
    name = os.path.splitext(os.path.basename(program))[0]
    report = os.path.join(report_dir, name + ".xml")
    prefix.env.update(env or {})
    code, output = prefix.run(program, "--gtest_output=xml:Z:" + report, timeout=timeout)
    if not os.path.exists(report):
        return code, output, ["(no report)"]
    results = os.environ.get("TDS_RESULTS_DIR")
    if results:
        shutil.copy(report, os.path.join(results, name + ".xml"))
    failed = [c.get("name") for c in ET.parse(report).getroot().iter("testcase") if c.find("failure") is not None]
    return code, output, failed
