/*
 * Builds a quoted command line, starts a child with an environment composed here instead of the
 * inherited one, and waits for it while emptying its output pipe. startExecution fills the process
 * record that finishExecution consumes, so the order matters; exec runs both. Our copy of the
 * pipe's write end is dropped right after creation, and waitForProcess alternates short waits with
 * drainPipe so that a child with much output does not stay blocked on a full pipe. A failed start
 * travels as a Windows error code through lastError_ and the return value.
 */
#include "platform/executor_win.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "foundation/error_text.h"
#include "foundation/file_path.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "platform/dll_win.h"
#include "platform/sys_info.h"

namespace {

const char kBlanks[] = " \t";
// How often a wait looks into the output pipe; the child blocks while the pipe is full.
const DWORD kPipePollMilliseconds = 10;

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// Must accept the same characters as kBlanks, since setArguments trims with one and finds the end
// of a word with the other.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

typedef BOOL WINAPI CreateEnvironmentBlockFn(LPVOID*, HANDLE, BOOL);
typedef BOOL WINAPI DestroyEnvironmentBlockFn(LPVOID);

// One value for the whole process, set by passVariablesForTesting and read by childEnvironment; it
// starts empty, which passes nothing.
std::string& passedPrefix() {
    static std::string prefix;
    return prefix;
}

// The "NAME=value" strings of an environment block.
std::vector<std::wstring> entriesOf(const wchar_t* block) {
    std::vector<std::wstring> entries;
    // The block is a run of NUL-terminated strings closed by an empty one, so the step is the
    // string's length plus its NUL. A null block gives no entries.
    for (const wchar_t* entry = block; entry != nullptr && *entry != L'\0';
         entry += wcslen(entry) + 1) {
        entries.emplace_back(entry);
    }
    return entries;
}

// "PATH=C:\\a" gives "PATH"; an entry without a later "=" counts as a name in full.
std::wstring nameOf(const std::wstring& entry) {
    // A leading "=" belongs to the name ("=C:=C:\\x", the drives' folders).
    const size_t at = entry.find(L'=', 1);
    return at == std::wstring::npos ? entry : entry.substr(0, at);
}

// Ignores case, as Windows does for variable names: "Path" and "PATH" are one variable.
bool sameName(const std::wstring& a, const std::wstring& b) {
    return lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// Replaces the entry of that name where it stands, or appends one, so that a later call overrides
// an earlier one without adding a duplicate. A replaced entry takes the new spelling of the name.
void setEntry(std::vector<std::wstring>& entries, const std::wstring& name,
              const std::wstring& value) {
    const std::wstring entry = name + L"=" + value;
    for (std::wstring& existing : entries) {
        if (sameName(nameOf(existing), name)) {
            existing = entry;
            return;
        }
    }
    entries.push_back(entry);
}

// The system's own variables: CreateEnvironmentBlock without a user.
std::vector<std::wstring> systemVariables() {
    const DllFunction<CreateEnvironmentBlockFn> create(systemDll("userenv"),
                                                       "CreateEnvironmentBlock");
    const DllFunction<DestroyEnvironmentBlockFn> destroy(systemDll("userenv"),
                                                         "DestroyEnvironmentBlock");
    LPVOID block = nullptr;
    // The null token asks for the system's variables only, and FALSE keeps this process's own
    // variables out of the block.
    if (!create(&block, nullptr, FALSE)) {
        LOG_ERROR(failedCallText("CreateEnvironmentBlock", GetLastError()));
        throw std::runtime_error("CreateEnvironmentBlock failed");
    }
    // The strings are copied out first, because the block is gone after destroy.
    std::vector<std::wstring> entries = entriesOf(static_cast<const wchar_t*>(block));
    destroy(block);
    return entries;
}

// The token's user as Windows names it: (name, domain); empty when unknown.
std::pair<std::wstring, std::wstring> userNames() {
    UniqueHandle token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, token.receive())) return {};
    DWORD size = 0;
    // This first call is meant to fail; it only reports the buffer size needed for the second one.
    GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    // At least one byte, so that data() points at real storage even when no size was reported.
    std::vector<BYTE> user(size > 0 ? size : 1);
    if (!GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
    wchar_t name[256] = {};
    wchar_t domain[256] = {};
    DWORD nameSize = 256;
    DWORD domainSize = 256;
    SID_NAME_USE use;
    // A name or domain that does not fit into 256 characters makes the lookup fail, and the caller
    // then sets neither USERNAME nor USERDOMAIN.
    if (!LookupAccountSidW(nullptr, reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, name,
                           &nameSize, domain, &domainSize, &use)) {
        return {};
    }
    return {name, domain};
}

}  // namespace

std::wstring Executor::childEnvironment() {
    // Stays outside the try below: without the system's block there is nothing to build on, so
    // this failure goes to the caller, while a failure about the profile is only logged.
    std::vector<std::wstring> entries = systemVariables();
    try {
        const std::string profile = SysInfo::getUserProfileDir();
        const bool vista = SysInfo::osLevel() >= 2;
        const std::wstring wideProfile = tstrings::fromAnsi(profile);
        setEntry(entries, L"USERPROFILE", wideProfile);
        // "C:\\Users\\a" splits into "C:" and "\\Users\\a". A profile on a network share has no
        // drive letter in front and leaves both variables as the system block has them.
        if (wideProfile.size() > 2 && wideProfile[1] == L':') {
            setEntry(entries, L"HOMEDRIVE", wideProfile.substr(0, 2));
            setEntry(entries, L"HOMEPATH", wideProfile.substr(2));
        }
        setEntry(
            entries, L"APPDATA",
            tstrings::fromAnsi(joinPath(profile, vista ? "AppData\\Roaming" : "Application Data")));
        if (vista) {
            setEntry(entries, L"LOCALAPPDATA",
                     tstrings::fromAnsi(joinPath(profile, "AppData\\Local")));
        }
        // Where the profile has none, the system's own (the Windows folder's Temp) stays.
        const std::string temp = SysInfo::getProfileTempDir();
        const DWORD attributes = GetFileAttributesA(temp.c_str());
        // The comparison with INVALID_FILE_ATTRIBUTES is needed, because that value has all bits
        // set and would pass the directory test too.
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
            setEntry(entries, L"TEMP", tstrings::fromAnsi(temp));
            setEntry(entries, L"TMP", tstrings::fromAnsi(temp));
        }
    } catch (const std::exception& e) {
        // The system's folders stand in for the profile's.
        LOG_ERROR("The profile's variables are left out of the child's environment: " << e.what());
    }
    const std::pair<std::wstring, std::wstring> user = userNames();
    if (!user.first.empty()) {
        setEntry(entries, L"USERNAME", user.first);
        setEntry(entries, L"USERDOMAIN", user.second);
    }
    if (!passedPrefix().empty()) {
        const std::wstring prefix = tstrings::fromAnsi(passedPrefix());
        wchar_t* own = GetEnvironmentStringsW();
        for (const std::wstring& entry : entriesOf(own)) {
            // The prefix is compared with case, unlike the names in setEntry. With the prefix
            // "TDS_", "TDS_X=1" is passed on as the name "TDS_X" and the value "1", which starts
            // one past the "=".
            if (entry.compare(0, prefix.size(), prefix) == 0) {
                setEntry(entries, nameOf(entry), entry.substr(nameOf(entry).size() + 1));
            }
        }
        if (own != nullptr) FreeEnvironmentStringsW(own);
    }
    // Orders by name alone, with the same case-blind comparison as sameName, so that neither the
    // "=" nor a value influences the position.
    std::sort(entries.begin(), entries.end(), [](const std::wstring& a, const std::wstring& b) {
        return lstrcmpiW(nameOf(a).c_str(), nameOf(b).c_str()) < 0;
    });
    std::wstring block;
    for (const std::wstring& entry : entries) {
        block += entry;
        block += L'\0';
    }
    // The extra NUL ends the block: "A=1" and "B=2" become nine characters, each string with its
    // NUL and then this one. The string holds NULs inside, so code that measures it with wcslen
    // would see the first entry only.
    block += L'\0';
    return block;
}

void Executor::passVariablesForTesting(const std::string& prefix) { passedPrefix() = prefix; }

Executor::Executor(const std::string& applicationPath) {
    ZeroMemory(&startupInfo_, sizeof startupInfo_);
    ZeroMemory(&processInfo_, sizeof processInfo_);
    std::string path = tstrings::trim(applicationPath, kBlanks);
    // The length test keeps a lone quote from counting as both ends of a pair. A path of just two
    // quotes becomes empty here and is refused below.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') {
        path = path.substr(1, path.size() - 2);
    }
    if (path.empty()) {
        LOG_ERROR("Executor: applicationPath is empty");
        throw ExecutorError("applicationPath is empty");
    }
    applicationPath_ = path;
    commandLine_ = quoted(applicationPath_);
}

Executor::~Executor() { closeProcessHandles(); }

// Starts again from the quoted path on each call, so a second call replaces the earlier arguments
// instead of adding to them.
void Executor::setArguments(const std::string& args) {
    arguments_ = tstrings::trim(args, kBlanks);
    commandLine_ = quoted(applicationPath_);
    if (arguments_.empty()) {
        return;
    }
    const size_t n = applicationPath_.size();
    const size_t at = arguments_.find(applicationPath_);
    // The path counts as the arguments' start only as a whole word: "C:\x.exe2"
    // does not begin with "C:\x.exe".
    if (at == 0 && (arguments_.size() == n || isBlank(arguments_[n]))) {
        commandLine_ += arguments_.substr(n);
    } else if (at == 1 && arguments_[0] == '"' && arguments_.size() > n + 1 &&
               arguments_[n + 1] == '"') {
        commandLine_ = arguments_;
    } else {
        commandLine_ += " " + arguments_;
    }
}

// The result may be a Windows error or the child's exit code; created() tells whether there was a
// child at all.
unsigned Executor::exec() {
    if (!startExecution()) {
        const DWORD error = lastError_;
        LOG_ERROR(failedCallText("Executor.exec(): CreateProcess", error));
        return error;
    }
    return finishExecution();
}

bool Executor::startExecution() {
    LOG_INFO("Executor.exec(): " << commandLine_);
    ZeroMemory(&startupInfo_, sizeof startupInfo_);
    startupInfo_.cb = sizeof startupInfo_;
    ZeroMemory(&processInfo_, sizeof processInfo_);
    creationFlags_ = 0;
    inheritHandles_ = false;
    // Only the value 1 hides the window; other values leave the child visible.
    if (hidden_ == 1) {
        startupInfo_.dwFlags |= STARTF_USESHOWWINDOW;
        startupInfo_.wShowWindow = SW_HIDE;
        creationFlags_ = CREATE_NO_WINDOW;
    }
    // Comes after the startup record has been cleared, because createPipe writes its handles and
    // flag into it. When no pipe can be made, the child is started without redirection.
    if (usePipe_) {
        createPipe();
    }
    // CreateProcess takes the command line as a writable buffer, hence this NUL-terminated copy
    // instead of the member's own characters.
    std::vector<char> commandLine(commandLine_.begin(), commandLine_.end());
    commandLine.push_back('\0');
    // Never the installer's folder (the user's Downloads) nor its environment.
    std::wstring environment;
    std::string folder;
    try {
        environment = childEnvironment();
        folder = SysInfo::getSystem32Dir();
    } catch (const std::exception& e) {
        LOG_ERROR("Executor.exec(): no clean start for the child: " << e.what());
        // The start is given up here, since a null environment would make the child inherit ours.
        // The write end is closed as on the normal path, and the error is left both in lastError_
        // and as the thread's last error.
        lastError_ = ERROR_INVALID_ENVIRONMENT;
        pipeWrite_.reset();
        SetLastError(lastError_);
        created_ = false;
        return false;
    }
    // The ANSI call still gets a wide environment block, which Windows reads correctly only with
    // CREATE_UNICODE_ENVIRONMENT. The block and the folder are locals that have to live until the
    // call returns.
    created_ =
        CreateProcessA(applicationPath_.c_str(), commandLine.data(), nullptr, nullptr,
                       inheritHandles_ ? TRUE : FALSE, creationFlags_ | CREATE_UNICODE_ENVIRONMENT,
                       const_cast<wchar_t*>(environment.c_str()), folder.c_str(), &startupInfo_,
                       &processInfo_) != FALSE;
    // Read before the pipe handle is closed, as another system call may overwrite the thread's
    // last error; it is put back below for finishExecution, which reads it when there is no
    // process.
    lastError_ = created_ ? 0 : GetLastError();
    // The child has its own copy of the write end; ours would keep the pipe open
    // after the child has gone.
    pipeWrite_.reset();
    SetLastError(lastError_);
    return created_;
}

bool Executor::createPipe() {
    SECURITY_ATTRIBUTES attributes = {};
    attributes.nLength = sizeof attributes;
    attributes.bInheritHandle = TRUE;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &attributes, 0)) {
        LOG_INFO("Create pipe FAILURE");
        return false;
    }
    pipeRead_.reset(readEnd);
    pipeWrite_.reset(writeEnd);
    // Both ends were created inheritable, but the child needs only the write end. A read end
    // inherited by the child would keep the pipe open for reading after ours is closed.
    if (!SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0)) {
        LOG_ERROR(failedCallText("SetHandleInformation(pipe)", GetLastError()));
    }
    // The startup record and inheritHandles_ change only once the pipe exists, so a failed
    // CreatePipe leaves the child with its usual output.
    startupInfo_.dwFlags |= STARTF_USESTDHANDLES;
    startupInfo_.hStdOutput = writeEnd;
    startupInfo_.hStdError = writeEnd;
    inheritHandles_ = true;
    LOG_INFO("Create pipe SUCCESS");
    return true;
}

unsigned Executor::finishExecution() {
    // Reached when finishExecution is called without a successful start; the process record is
    // zeroed by the constructor and before each start.
    if (processInfo_.hProcess == nullptr || processInfo_.hProcess == INVALID_HANDLE_VALUE) {
        DWORD error = GetLastError();
        LOG_ERROR(failedCallText("Executor.finishExecution()", error));
        // Never report a process that does not exist as a success.
        return error != 0 ? error : ERROR_INVALID_HANDLE;
    }
    unsigned result = 0;
    // A blocking wait takes precedence when both modes are set. With neither, the result stays 0,
    // the handles are closed and the child runs on.
    if (wait_ || messageLoop_) {
        DWORD waitResult;
        if (wait_) {
            waitResult = waitForProcess(false);
            LOG_INFO("Executor.finishExecution(): WaitForSingleObject exited with code "
                     << waitResult);
        } else {
            waitResult = waitForProcess(true);
        }
        if (waitResult == WAIT_TIMEOUT) {
            LOG_INFO("Executor.finishExecution(): The timeout is elapsed. Terminating Process.");
            if (!TerminateProcess(processInfo_.hProcess, 1)) {
                LOG_ERROR(failedCallText("TerminateProcess", GetLastError()));
            }
            // The caller gets 258 for a timeout, not the code 1 that the terminated child ends
            // with.
            result = WAIT_TIMEOUT;
        } else {
            DWORD exitCode = 0;
            if (!GetExitCodeProcess(processInfo_.hProcess, &exitCode)) {
                exitCode = GetLastError();
                LOG_ERROR(
                    failedCallText("Executor.finishExecution(): GetExitCodeProcess()", exitCode));
            }
            result = exitCode;
            LOG_INFO("Executor.finishExecution(): ExitCode = " << result);
            if (result != 0) {
                LOG_ERROR(failedCallText("Executor.finishExecution(): Process execution ",
                                         GetLastError()));
            }
        }
    }
    closeProcessHandles();
    return result;
}

// Returns WAIT_OBJECT_0 once the process has ended, WAIT_TIMEOUT when timeout_ has run out, or the
// wait's failure value. Output is collected along the way, in both modes.
DWORD Executor::waitForProcess(bool pumpMessages) {
    const HANDLE process = processInfo_.hProcess;
    const DWORD start = GetTickCount();
    const auto timeLeft = [this, start]() -> DWORD {
        if (timeout_ == INFINITE) {
            return INFINITE;
        }
        // Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it
        // gives 32 milliseconds.
        const DWORD elapsed = GetTickCount() - start;
        return elapsed >= timeout_ ? 0 : timeout_ - elapsed;
    };
    bool quitSeen = false;
    WPARAM quitCode = 0;
    DWORD result;
    for (;;) {
        const DWORD left = timeLeft();
        DWORD slice = left;
        // With a pipe the wait is cut into slices. A timeout of 25 ms gives slices of 10 and 10
        // and then, if no time is lost between them, 5; that last slice equals the time left, so
        // its expiry is the real timeout.
        if (pipeRead_.valid() && slice > kPipePollMilliseconds) {
            slice = kPipePollMilliseconds;
        }
        // MWMO_INPUTAVAILABLE makes the wait return for messages already seen but still in the
        // queue; without it they could lie there until new input arrives.
        result = pumpMessages ? MsgWaitForMultipleObjectsEx(1, &process, slice, QS_ALLINPUT,
                                                            MWMO_INPUTAVAILABLE)
                              : WaitForSingleObject(process, slice);
        // Runs after the wait and before its result is examined, so what the child wrote just
        // before it ended is still collected.
        drainPipe();
        if (result == WAIT_OBJECT_0) {
            break;
        }
        if (pumpMessages && result == WAIT_OBJECT_0 + 1) {
            bool ended = false;
            MSG msg;
            // Looks without removing first, to learn whether the target window is a Unicode one;
            // the message is then taken and dispatched through the matching W or A functions, so
            // that its characters are not converted wrongly.
            while (!ended && PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
                const bool unicode = msg.hwnd != nullptr && IsWindowUnicode(msg.hwnd);
                const BOOL got = unicode ? PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)
                                         : PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
                if (!got) {
                    break;
                }
                if (msg.message == WM_QUIT) {
                    // Kept for the caller's own loop, which would otherwise never end.
                    quitSeen = true;
                    quitCode = msg.wParam;
                } else {
                    TranslateMessage(&msg);
                    if (unicode) {
                        DispatchMessageW(&msg);
                    } else {
                        DispatchMessageA(&msg);
                    }
                }
                // Checked after each message, so that a busy queue does not hide the end of the
                // process.
                ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
            }
            if (ended) {
                drainPipe();
                result = WAIT_OBJECT_0;
                break;
            }
            continue;
        }
        // A timeout of a pipe slice is not the caller's timeout.
        if (result == WAIT_TIMEOUT && slice < left) {
            continue;
        }
        break;
    }
    // Posted only after the loop, because a WM_QUIT put back earlier would be picked up by this
    // same loop again.
    if (quitSeen) {
        PostQuitMessage(static_cast<int>(quitCode));
    }
    return result;
}

void Executor::drainPipe() {
    if (!pipeRead_.valid()) {
        return;
    }
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        // ReadFile on an empty pipe would block while a writer is still there, so the amount
        // available is asked for first and no more than that is read. A broken pipe also ends the
        // loop here.
        if (!PeekNamedPipe(pipeRead_.get(), nullptr, 0, nullptr, &available, nullptr) ||
            available == 0) {
            return;
        }
        DWORD read = 0;
        const DWORD ask = available < sizeof buffer ? available : static_cast<DWORD>(sizeof buffer);
        if (!ReadFile(pipeRead_.get(), buffer, ask, &read, nullptr) || read == 0) {
            return;
        }
        output_.append(buffer, read);
    }
}

void Executor::closeProcessHandles() {
    // The locals take the handles over and close them on return. Clearing the members lets the
    // destructor call this again after finishExecution without closing a handle twice.
    UniqueHandle process(processInfo_.hProcess);
    UniqueHandle thread(processInfo_.hThread);
    processInfo_.hProcess = nullptr;
    processInfo_.hThread = nullptr;
}

// Neither wait mode is set, so exec returns 0 as soon as the child has been created. An empty path
// comes back as ERROR_FUNCTION_FAILED, not as an exception.
unsigned Executor::ExecProcess(const std::string& applicationPath, const std::string& arguments) {
    try {
        Executor executor(applicationPath);
        executor.setArguments(arguments);
        return executor.exec();
    } catch (const ExecutorError& e) {
        LOG_ERROR("ExecutorError in Executor::ExecProcess " << e.what());
        return ERROR_FUNCTION_FAILED;
    }
}

unsigned Executor::ExecProcessWaitForFinish(const std::string& applicationPath,
                                            const std::string& arguments, bool hidden) {
    try {
        Executor executor(applicationPath);
        executor.setHidden(hidden ? 1 : 0);
        // The timeout stays INFINITE, so this call returns only when the child has ended or the
        // wait itself fails.
        executor.setWait(true);
        executor.setArguments(arguments);
        return executor.exec();
    } catch (const ExecutorError& e) {
        LOG_ERROR("ExecutorError in Executor::ExecProcessWaitForFinish " << e.what());
        return ERROR_FUNCTION_FAILED;
    }
}

unsigned Executor::ExecProcessWithAtlMessageLoop(const std::string& applicationPath,
                                                 const std::string& arguments) {
    try {
        Executor executor(applicationPath);
        // Wait is left unset on purpose of precedence: finishExecution would otherwise choose the
        // blocking wait and the caller's windows would stop responding.
        executor.setMessageLoop(true);
        executor.setArguments(arguments);
        return executor.exec();
    } catch (const ExecutorError& e) {
        LOG_ERROR("ExecutorError in Executor::ExecProcessWithAtlMessageLoop " << e.what());
        return ERROR_FUNCTION_FAILED;
    }
}
