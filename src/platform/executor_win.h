// Executor starts one child process: it builds the command line from a program
// path and an argument string, creates the process (visible or hidden,
// optionally with its standard output and error going into a pipe), waits for
// it as configured (not at all, blocking, or while pumping the calling thread's
// window messages) and returns its exit code or the Windows error. One executor
// per launch, on the caller's stack. Every child starts in the system folder
// with a clean environment (childEnvironment). The four static entry points cover the
// installer's launches; ExecProcessAsDesktopUser starts a program with the
// rights of the logged-on desktop user through the desktop shell that runs.
#pragma once

#include <exception>
#include <string>
#include <utility>

#include "foundation/win.h"
#include "platform/scoped_handle_win.h"

// Why a process with `token` (TOKEN_QUERY) may not start programs for the
// desktop user: "the shell runs elevated" for the full token of an
// administrator whose desktop has the limited one (a shell started from an
// elevated program); empty for a limited token, or the one token of a user
// without that split (no UAC, Windows XP).
std::string elevatedShellReason(HANDLE token);

class Executor {
  public:
    // Thrown only by the constructor (an empty program path).
    class ExecutorError : public std::exception {
      public:
        explicit ExecutorError(std::string message) : message_(std::move(message)) {}
        const char* what() const noexcept override { return message_.c_str(); }

      private:
        std::string message_;
    };

    // Blanks, tabs and one pair of surrounding double quotes are removed from
    // the path; the command line starts as the quoted path. Throws ExecutorError
    // "applicationPath is empty" when nothing is left.
    explicit Executor(const std::string& applicationPath);
    ~Executor();
    Executor(const Executor&) = delete;
    Executor& operator=(const Executor&) = delete;

    // Trims `args` and builds the command line: args that begin with the path
    // (bare, or quoted as a whole command line) are not given the path again.
    void setArguments(const std::string& args);

    // 1: no window (SW_HIDE, CREATE_NO_WINDOW).
    void setHidden(int hidden) { hidden_ = hidden; }
    // Blocking wait with the timeout (INFINITE unless changed).
    void setWait(bool wait) { wait_ = wait; }
    void setTimeout(DWORD milliseconds) { timeout_ = milliseconds; }
    // Wait while dispatching the calling thread's window messages (when wait is not set).
    void setMessageLoop(bool messageLoop) { messageLoop_ = messageLoop; }
    // Child's standard output and error go into a pipe that the waits drain into output().
    void setUsePipe(bool usePipe) { usePipe_ = usePipe; }

    // startExecution, then finishExecution. A failed creation returns its Windows
    // error code (after an ERROR record); otherwise finishExecution's result.
    unsigned exec();
    // Creates the process; false when CreateProcessA failed (lastError() tells why).
    bool startExecution();
    // Waits as configured and returns the exit code (0 without a wait; 258 after
    // a timeout, the child then being terminated), or an error code; closes the
    // process and thread handles.
    unsigned finishExecution();
    // An inheritable pipe for the child's standard output and error; startExecution
    // calls it when usePipe is set.
    bool createPipe();

    const std::string& applicationPath() const { return applicationPath_; }
    const std::string& arguments() const { return arguments_; }
    const std::string& commandLine() const { return commandLine_; }
    bool created() const { return created_; }
    DWORD lastError() const { return lastError_; }
    // What the child wrote to the pipe while it was waited for.
    const std::string& output() const { return output_; }

    // Starts the program and does not wait: 0 once it was created, else the error code.
    static unsigned ExecProcess(const std::string& applicationPath, const std::string& arguments);
    // Waits without limit: the exit code, or the error code.
    static unsigned ExecProcessWaitForFinish(const std::string& applicationPath,
                                             const std::string& arguments, bool hidden);
    // Waits while the calling thread's windows keep receiving their messages.
    static unsigned ExecProcessWithAtlMessageLoop(const std::string& applicationPath,
                                                  const std::string& arguments);
    // Starts the program as the desktop user: the desktop shell that runs for
    // the user (reached through the shell windows of the desktop, never one
    // started here) starts it with its IShellDispatch2::ShellExecute, in the
    // system folder. 0 once the shell took the request, else an error code
    // after an ERROR record; nothing is started when no desktop shell runs or
    // the one that shows the desktop runs elevated (elevatedShellReason).
    static unsigned ExecProcessAsDesktopUser(const std::string& applicationPath,
                                             const std::string& arguments);

    // A double of the desktop shell's ShellExecute for tests: the program at
    // `path` is started with the quoted program and then the arguments, and
    // waited for (an empty path gives the running shell back).
    static void setDesktopShellForTesting(const std::string& path);

    // The environment every child starts with (a Unicode block, "NAME=value"
    // strings each ending in NUL, sorted by name, then one more NUL): the
    // variables that Windows gives a fresh process of this user, never the
    // installer's own, which come from the user's settings (HKCU\Environment)
    // and could steer what an elevated child loads or writes. That is the
    // system's block (CreateEnvironmentBlock without a user: the machine's
    // variables, PATH of the system alone) with the user's names and the
    // profile's folders (USERPROFILE, HOMEDRIVE, HOMEPATH, APPDATA,
    // LOCALAPPDATA, TEMP, TMP, USERNAME, USERDOMAIN) as the token and its
    // profile give them. Throws std::runtime_error after an ERROR record when
    // the system's block cannot be had.
    static std::wstring childEnvironment();
    // Tests steer their doubles through variables of their own: those whose
    // names begin with `prefix` are passed on to children as well (an empty
    // prefix passes none).
    static void passVariablesForTesting(const std::string& prefix);

  private:
    static unsigned launchThroughDesktopShell(const std::string& target,
                                              const std::string& arguments);
    DWORD waitForProcess(bool pumpMessages);
    // Reads what the pipe holds now, without blocking.
    void drainPipe();
    void closeProcessHandles();

    std::string applicationPath_;
    std::string arguments_;
    std::string commandLine_;
    bool inheritHandles_ = false;
    DWORD creationFlags_ = 0;
    STARTUPINFOA startupInfo_;
    PROCESS_INFORMATION processInfo_;
    int hidden_ = 0;
    bool wait_ = false;
    DWORD timeout_ = INFINITE;
    bool messageLoop_ = false;
    bool usePipe_ = false;
    bool created_ = false;
    DWORD lastError_ = 0;
    UniqueHandle pipeRead_;
    UniqueHandle pipeWrite_;
    std::string output_;
};
