"""The installer under test as the end-to-end modules know it: the program,
its test packages, its width and what follows from it (registry view, program
files folder, download folder), and the registry keys and log records they
look at."""
import os

from wine_prefix import BUILD, INSTALLER_VIEW

TINSTALL = os.path.join(BUILD, "tinstall.exe")
PACKAGES = os.path.join(BUILD, "packages")
# 32 for the product's width (the test build of the 32-bit installer), 64 for the twin.
BITS = INSTALLER_VIEW
# Where the runtime of the installer's width goes, and the name of its download folder
# under the user's Dovra\Teko folder.
PROGRAM_FILES = "Program Files (x86)" if BITS == 32 else "Program Files"
RUNTIME_DOWNLOAD_FOLDER = "tre1.8.0_40" if BITS == 32 else "tre1.8.0_40_x64"
# Keys below HKLM\SOFTWARE are read in the installer's view (the prefix's helpers
# default to it).
RUNTIME_KEY = r"HKLM\SOFTWARE\TekoSoft\Teko Runtime Environment\1.8.0_40"
AU_KEY = r"HKLM\SOFTWARE\TekoSoft\Auto Update"
UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
# The last record of every run that passes through the final clean-up.
EXIT_RECORD = "Wrapper exit code: "
