// SharedMemory<T> is a named shared block that holds exactly one T, read and
// written whole (see SharedMemoryUnsafe: there is no lock). T is a plain,
// trivially copyable record such as the installer's 8-byte operation mailbox.
#pragma once

#include <cstring>
#include <utility>
#include <string>
#include <type_traits>

#include "ipc/check.h"
#include "ipc/shared_memory_unsafe.h"

namespace ipc {

template <class T>
class SharedMemory {
    static_assert(std::is_trivially_copyable<T>::value, "shared memory holds plain records");

  public:
    // Opens the block `name` that another party has created. A missing block
    // throws TdsError<ipc::PlatformError>.
    static SharedMemory open(const char* name) {
        IPC_CHECK(name);
        return SharedMemory(SharedMemoryUnsafe::open(name, sizeof(T)));
    }
    // Creates the block `name` (or opens it with its content when it exists);
    // a null name creates a block under a fresh GUID (see getName).
    static SharedMemory create(const char* name = nullptr) {
        return SharedMemory(SharedMemoryUnsafe::create(
            name != nullptr ? std::string(name) : SharedMemoryUnsafe::createGuid(), sizeof(T)));
    }

    const std::string& getName() const { return impl.getName(); }

    // The block's whole content.
    T read() const {
        T buffer;
        SharedMemoryUnsafe::Snapshot snapshot(impl);
        IPC_CHECK(sizeof(buffer) == impl.getSize());
        std::memcpy(&buffer, snapshot.getData(), sizeof(buffer));
        return buffer;
    }

    // Replaces the block's whole content.
    void write(const T& value) {
        SharedMemoryUnsafe::Snapshot snapshot(impl);
        IPC_CHECK(snapshot.getData());
        std::memcpy(snapshot.getData(), &value, sizeof(value));
        snapshot.flush();
    }

  private:
    explicit SharedMemory(SharedMemoryUnsafe memory) : impl(std::move(memory)) {}

    SharedMemoryUnsafe impl;
};

}  // namespace ipc
