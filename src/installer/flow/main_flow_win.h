// The installer's life from the first stage to the exit code.
#pragma once

// Runs the stages in order on the calling (main) thread; returns the exit code.
int RunInstaller();
