// The installer's life from the first stage to the exit code.
//
// The stages, in the order RunInstaller runs them (each named in words where
// the code refers to it):
//   set-up            library search, the versions installed before, COM, controls
//   options           command line and configuration files; the dialog and
//                     configuration-error test switches; pass-through options
//   guards            another installation running, the same or a newer build
//                     installed, old Windows, the installation flag, usage
//   reachability      the installer description must answer
//   disk space        room for the downloads
//   download stages   package choice and paths, the download (dialog and welcome
//                     page when interactive), the checks of what was downloaded,
//                     the download-only stop, the runtime package's signature
//   wizard            the welcome and Change Folder pages (interactive)
//   installation      the sponsor offer, Windows Installer and the progress
//                     dialog, the auto-update component, the removal of
//                     out-of-date runtimes and the result page (interactive),
//                     the final ping
//   final clean-up    the downloads, holds, working folder and status values go,
//                     the flag is released, the exit code is logged
// Each stage answers with a StageResult; only RunInstaller ends the run.
#pragma once

// Runs the stages in order on the calling (main) thread; returns the exit code.
int RunInstaller();
