"""The installer under test as the end-to-end modules know it: the program,
its test packages, and the registry keys and log records they look at."""
import os

from wine_prefix import BUILD

TINSTALL = os.path.join(BUILD, "tinstall.exe")
PACKAGES = os.path.join(BUILD, "packages")
RUNTIME_KEY = r"HKLM\SOFTWARE\TekoSoft\Teko Runtime Environment\1.8.0_40"
AU_KEY = r"HKLM\SOFTWARE\TekoSoft\Auto Update"
UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
# The last record of every run that passes through the final clean-up.
EXIT_RECORD = "Wrapper exit code: "
