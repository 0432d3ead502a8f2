/*
 * Serves the program's pages to the browser from memory by taking over the res scheme for this
 * process. servePagesFromMemory registers a single class factory with urlmon, which has it create
 * a PageProtocol for a request. Start looks the page up and reports type, size and outcome to the
 * sink; Read then hands out the bytes in pieces. Both work on the same data pointer, size and
 * position, so Start has to come first.
 */
#include "htmlui/page_source_win.h"

#include <mutex>

#include "foundation/error_text.h"
#include "foundation/log_exception.h"
#include "foundation/logger.h"
#include "foundation/tstrings.h"
#include "htmlui/resource_url.h"
#include "platform/resources_win.h"

namespace ui {

namespace {

// The class the handler is registered under; urlmon only hands it back to us.
const CLSID kPageSourceClsid = {
    0x6f1c2a4e, 0x93b7, 0x4d2e, {0x8a, 0x51, 0x2c, 0x7e, 0x0b, 0x94, 0x3d, 0x16}};

// One request: the resource's bytes, read from the image in memory.
class PageProtocol : public IInternetProtocol {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IInternetProtocolRoot) ||
            IsEqualIID(riid, IID_IInternetProtocol)) {
            *object = static_cast<IInternetProtocol*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&references_); }
    STDMETHODIMP_(ULONG) Release() override {
        const LONG n = InterlockedDecrement(&references_);
        if (n == 0) delete this;
        return n;
    }

    // IInternetProtocolRoot
    STDMETHODIMP Start(LPCWSTR url, IInternetProtocolSink* sink, IInternetBindInfo*, DWORD,
                       HANDLE_PTR) override {
        if (url == nullptr || sink == nullptr) return E_INVALIDARG;
        const std::string address = tstrings::toUtf8(url);
        // Only the program's own pages exist, and only as they are in memory:
        // a res: address of another file (which the system's handler would
        // read from wherever it lies) is nothing the pages ask for.
        const std::string name = pageNameOf(address, resourceBaseUrl());
        // The lookup is skipped when the address yields no page name. It also fails when the
        // program has no such resource.
        if (name.empty() || !find(name)) {
            LOG_WARNING("No page of this program: " << address);
            // Reported as the system's handlers report it: the request ends here.
            sink->ReportResult(INET_E_RESOURCE_NOT_FOUND, 0, nullptr);
            return INET_E_RESOURCE_NOT_FOUND;
        }
        // Announced before the data, because the browser chooses how to treat the bytes by their
        // type.
        sink->ReportProgress(BINDSTATUS_MIMETYPEAVAILABLE, pageMimeType(name));
        // First and last notification in one, with progress equal to the total, as the whole page
        // is in memory. The sink may read during this call, so find() must have set the data by
        // now.
        sink->ReportData(
            BSCF_FIRSTDATANOTIFICATION | BSCF_LASTDATANOTIFICATION | BSCF_DATAFULLYAVAILABLE, size_,
            size_);
        sink->ReportResult(S_OK, 0, nullptr);
        return S_OK;
    }
    // Start finishes the whole request itself, so nothing is left to continue, abort or wind up.
    STDMETHODIMP Continue(PROTOCOLDATA*) override { return S_OK; }
    STDMETHODIMP Abort(HRESULT, DWORD) override { return S_OK; }
    STDMETHODIMP Terminate(DWORD) override { return S_OK; }
    STDMETHODIMP Suspend() override { return E_NOTIMPL; }
    STDMETHODIMP Resume() override { return E_NOTIMPL; }

    // IInternetProtocol
    STDMETHODIMP Read(void* buffer, ULONG size, ULONG* read) override {
        if (buffer == nullptr) return E_POINTER;
        // position_ never exceeds size_, so this cannot wrap. A page of 10000 bytes read in blocks
        // of 4096 gives 4096, 4096 and 1808.
        const ULONG left = size_ - position_;
        const ULONG n = size < left ? size : left;
        memcpy(buffer, data_ + position_, n);
        position_ += n;
        if (read != nullptr) *read = n;
        // S_FALSE comes along with the last bytes, not only after them: the caller has to use the
        // count before it stops.
        return position_ < size_ ? S_OK : S_FALSE;
    }
    STDMETHODIMP Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    // Nothing to lock: this object does not free the bytes.
    STDMETHODIMP LockRequest(DWORD) override { return S_OK; }
    STDMETHODIMP UnlockRequest() override { return S_OK; }

  private:
    virtual ~PageProtocol() = default;

    // The page of the program's own image, in memory (unpacked there when the
    // program stores its pages packed).
    bool find(const std::string& name) {
        // Cleared first: if the lookup does not finish, these values stand and find() returns
        // false.
        data_ = nullptr;
        size_ = 0;
        position_ = 0;
        guarded(TDS_CATCH_SITE, [&] {
            size_t size = 0;
            data_ = static_cast<const char*>(Resource(name, RT_HTML).findAsWindowsChooses(size));
            size_ = data_ != nullptr ? static_cast<ULONG>(size) : 0;
        });
        return data_ != nullptr;
    }

    volatile LONG references_ = 1;
    // Borrowed from the resource lookup; Read copies out of it.
    const char* data_ = nullptr;
    ULONG size_ = 0;
    ULONG position_ = 0;
};

class PageSourceFactory : public IClassFactory {
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *object = static_cast<IClassFactory*>(this);
            // Needs no AddRef, since the factory's count is constant.
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // One factory for the process's lifetime: its count does not matter.
    STDMETHODIMP_(ULONG) AddRef() override { return 2; }
    STDMETHODIMP_(ULONG) Release() override { return 1; }
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        // The protocol cannot be made part of another object.
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        IInternetProtocol* protocol = newPageProtocol();
        const HRESULT hr = protocol->QueryInterface(riid, object);
        // Gives up the creator's reference. After a successful query the caller's remains; after a
        // failed one this deletes the object.
        protocol->Release();
        return hr;
    }
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// The caller owns the one reference the object starts with.
IInternetProtocol* newPageProtocol() { return new PageProtocol(); }

const wchar_t* pageMimeType(const std::string& name) {
    const struct {
        const char* extension;
        const wchar_t* type;
    } types[] = {
        {".html", L"text/html"}, {".js", L"application/javascript"},
        {".css", L"text/css"},   {".png", L"image/png"},
        {".gif", L"image/gif"},  {".wxl", L"text/xml"},
    };
    // Makes the match independent of case: PAGE.HTML is text/html too.
    const std::string lower = tstrings::toLower(name);
    for (const auto& t : types) {
        const std::string extension = t.extension;
        // The name must be longer than the extension, which keeps the subtraction from wrapping
        // and leaves a bare ".html" without a match. For "index.html", 10 - 5 compares from
        // position 5.
        if (lower.size() > extension.size() &&
            lower.compare(lower.size() - extension.size(), extension.size(), extension) == 0) {
            return t.type;
        }
    }
    return L"application/octet-stream";
}

bool servePagesFromMemory() {
    // The lock covers test and registration together, so that two threads calling at once register
    // only once.
    static std::mutex lock;
    static bool registered = false;
    static PageSourceFactory factory;
    const std::lock_guard<std::mutex> guard(lock);
    if (registered) return true;
    IInternetSession* session = nullptr;
    HRESULT hr = CoInternetGetSession(0, &session, 0);
    if (SUCCEEDED(hr) && session != nullptr) {
        // urlmon keeps the factory's pointer, which is why the factory is static and not a local
        // object.
        hr = session->RegisterNameSpace(&factory, kPageSourceClsid, L"res", 0, nullptr, 0);
        session->Release();
    }
    if (FAILED(hr)) {
        LOG_ERROR(tstrings::format("%s failed with %s", "RegisterNameSpace(res)",
                                   comErrorText(hr).c_str()));
        // registered stays false, so a later call tries again.
        return false;
    }
    registered = true;
    return true;
}

}  // namespace ui
