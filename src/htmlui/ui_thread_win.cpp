#include "htmlui/ui_thread_win.h"

#include <stdexcept>

#include "foundation/error_text.h"
#include "foundation/logger.h"
#include "ipc/conditional.h"
#include "ipc/thread.h"
#include "platform/com_initializer_win.h"

namespace ui {

namespace {

const char kControlWindowClass[] = "ControlWindow";

bool isKeyboardOrMouseMessage(UINT message) {
    return (message >= WM_KEYFIRST && message <= 0x109) || (message >= 0x200 && message <= 0x20D);
}

}  // namespace

// The process-wide state behind every UIThread handle: the thread, its hidden
// control window and its message loop.
class UIThread::ThreadImpl : public ipc::Runnable {
  public:
    // Under the global lock: the instance, made with one reference when none
    // exists, else the same one with one more reference.
    static ThreadImpl* getInstance();
    // Drops one reference; the last one deletes the instance.
    void release();

    // The control window, after starting the thread on first use; throws
    // std::runtime_error "UI thread failire" when the thread could not make it.
    HWND getWindow();
    DWORD getThreadId() const { return threadId; }

    // The thread body: OLE, the control window, the message loop.
    void run() override;

  private:
    ThreadImpl();
    ~ThreadImpl() override;

    void runMessageLoop();
    static LRESULT CALLBACK controlWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    HWND controlWindow = nullptr;
    ipc::Thread::Id thread = ipc::Thread::kNoThread;
    DWORD threadId = 0;
    bool startReported = false;  // the thread has made its window or given up
    volatile LONG refCounter = 1;
};

namespace {

// Guards the instance pointer and the control window; the thread reports its start through it.
ipc::Conditional& globalCondition() {
    static ipc::Conditional condition;
    return condition;
}
// Made during static initialisation, before any second thread can ask for it.
ipc::Conditional& initialCondition = globalCondition();

UIThread::ThreadImpl* instance = nullptr;

}  // namespace

UIThread::ThreadImpl* UIThread::ThreadImpl::getInstance() {
    ipc::Mutex::Lock lock(globalCondition().getMutex());
    if (instance != nullptr) {
        LOG_TRACE("ThreadImpl::getInstance - addref: " << instance->refCounter);
        InterlockedIncrement(&instance->refCounter);
    } else {
        LOG_TRACE("ThreadImpl::getInstance - create instance");
        instance = new ThreadImpl();
    }
    return instance;
}

void UIThread::ThreadImpl::release() {
    const LONG n = InterlockedDecrement(&refCounter);
    LOG_TRACE("ThreadImpl::release - count == " << n);
    if (n <= 0) {
        LOG_TRACE("refCounter is 0, deleting this");
        delete this;
    }
}

UIThread::ThreadImpl::ThreadImpl() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof(wc);
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpfnWndProc = controlWndProc;
    wc.lpszClassName = kControlWindowClass;
    // A class left registered by an earlier instance serves as well.
    RegisterClassExA(&wc);
}

UIThread::ThreadImpl::~ThreadImpl() {
    ipc::Mutex::Lock lock(globalCondition().getMutex());
    if (controlWindow != nullptr) {
        const bool onUiThread = GetCurrentThreadId() == threadId;
        SendMessageA(controlWindow, WM_CLOSE, 0, 0);
        controlWindow = nullptr;
        // The UI thread cannot wait for its own end; its loop ends when this returns.
        if (!onUiThread) {
            ipc::Thread::join(thread);
        }
    } else if (thread != ipc::Thread::kNoThread && GetCurrentThreadId() != threadId) {
        ipc::Thread::join(thread);  // a thread that failed to start ends on its own
    }
    instance = nullptr;
}

HWND UIThread::ThreadImpl::getWindow() {
    ipc::Mutex::Lock lock(globalCondition().getMutex());
    if (controlWindow == nullptr) {
        if (thread == ipc::Thread::kNoThread) {
            startReported = false;
            thread = ipc::Thread::start(this, false);
        }
        while (!startReported) {
            globalCondition().wait(lock);
        }
        if (controlWindow == nullptr) {
            throw std::runtime_error("UI thread failire");
        }
    }
    return controlWindow;
}

void UIThread::ThreadImpl::run() {
    threadId = GetCurrentThreadId();
    try {
        // OLE is undone (when it was done) before a failure below is reported.
        OleInitializer ole;
        HWND window = CreateWindowExA(0, kControlWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), this);
        if (window == nullptr) {
            LOG_ERROR(failedCallText("CreateControlWindow", GetLastError()));
            throw std::runtime_error("CreateWindow failed");
        }
        {
            ipc::Mutex::Lock lock(globalCondition().getMutex());
            controlWindow = window;
            startReported = true;
            globalCondition().notifyAll();
        }
        runMessageLoop();
    } catch (const std::exception& e) {
        LOG_ERROR("UIThread exception: " << e.what());
        ipc::Mutex::Lock lock(globalCondition().getMutex());
        startReported = true;
        globalCondition().notifyAll();
    }
}

void UIThread::ThreadImpl::runMessageLoop() {
    for (;;) {
        MSG msg;
        const BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == -1) {
            LOG_ERROR(failedCallText("MessageLoop::GetMessage", GetLastError()));
            return;
        }
        if (got == 0 || controlWindow == nullptr) {
            return;
        }
        if (isKeyboardOrMouseMessage(msg.message)) {
            bool consumed = false;
            for (HWND w = GetFocus(); w != nullptr && !consumed; w = GetAncestor(w, GA_PARENT)) {
                consumed =
                    SendMessageA(w, WM_UI_PRETRANSLATE, 0, reinterpret_cast<LPARAM>(&msg)) != 0;
            }
            if (consumed) {
                continue;
            }
        }
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

LRESULT CALLBACK UIThread::ThreadImpl::controlWndProc(HWND hwnd, UINT message, WPARAM wParam,
                                                      LPARAM lParam) {
    if (message == WM_CREATE) {
        const CREATESTRUCTA* create = reinterpret_cast<const CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    ThreadImpl* self = reinterpret_cast<ThreadImpl*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (self == nullptr) {
        return DefWindowProcA(hwnd, message, wParam, lParam);
    }
    return self->wndProc(hwnd, message, wParam, lParam);
}

LRESULT UIThread::ThreadImpl::wndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_CLOSE:
            DestroyWindow(hwnd);
            return 0;
        case WM_UI_EXECUTE:
            try {
                reinterpret_cast<ipc::Runnable*>(wParam)->run();
                return 1;
            } catch (const std::exception& e) {
                LOG_WARNING("Action thrown an exception: " << e.what());
                return 0;
            }
        default:
            return DefWindowProcA(hwnd, message, wParam, lParam);
    }
}

UIThread::UIThread() : impl(ThreadImpl::getInstance()) {}

UIThread::~UIThread() { impl->release(); }

void UIThread::execute(ipc::Runnable* action) {
    if (action == nullptr) {
        throw std::logic_error("NULL action");
    }
    HWND window = impl->getWindow();
    if (SendMessageA(window, WM_UI_EXECUTE, reinterpret_cast<WPARAM>(action), 0) == 0) {
        throw std::runtime_error("action failed");
    }
}

DWORD UIThread::threadId() {
    ipc::Mutex::Lock lock(globalCondition().getMutex());
    return instance != nullptr ? instance->getThreadId() : 0;
}

}  // namespace ui
