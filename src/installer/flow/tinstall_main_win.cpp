// Entry point of tinstall.exe.
#include "foundation/win.h"

#include "installer/flow/main_flow_win.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return RunInstaller(); }
