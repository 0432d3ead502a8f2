// ComPtr owns one reference to a COM interface and releases it when it goes:
// the one owner of COM references in the program.
#pragma once

#include "foundation/win.h"

#include <unknwn.h>

template <class T>
class ComPtr {
  public:
    ComPtr() = default;
    ~ComPtr() { reset(); }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;

    // Queries `from` for `iid`; the result is empty when the object lacks it.
    HRESULT queryFrom(IUnknown* from, REFIID iid) {
        reset();
        if (from == nullptr) {
            return E_POINTER;
        }
        return from->QueryInterface(iid, reinterpret_cast<void**>(&p));
    }
    // Releases the held reference; the out pointer receives a new one.
    T** out() {
        reset();
        return &p;
    }
    // The same for calls that write a void** (CoCreateInstance, QueryInterface).
    void** outVoid() { return reinterpret_cast<void**>(out()); }
    // Takes over the reference `q` (which a call returned), releasing the held one.
    void attach(T* q) {
        reset();
        p = q;
    }
    void reset() {
        if (p != nullptr) {
            p->Release();
            p = nullptr;
        }
    }
    T* get() const { return p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }

  private:
    T* p = nullptr;
};
