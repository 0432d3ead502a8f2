// SharedMemoryUnsafe is a named block of memory backed by the paging file that
// several processes open by the same name. It has no lock: whoever reads or
// writes maps the block, copies the whole value in or out and unmaps it again.
// That is safe only for values written and read whole, such as one 8-byte
// record. The block lives while some process holds a handle to it, and starts
// zeroed.
#pragma once

#include <cstddef>
#include <string>

#include "platform/scoped_handle_win.h"

namespace ipc {

class SharedMemoryUnsafe {
  public:
    // A mapped view of the whole block, for one thread; unmapped when it ends.
    class Snapshot {
      public:
        // Maps the block; a failure throws TdsError<ipc::PlatformError>.
        explicit Snapshot(const SharedMemoryUnsafe& memory);
        // Unmaps the block; a failure is logged, never thrown.
        ~Snapshot();
        Snapshot(const Snapshot&) = delete;
        Snapshot& operator=(const Snapshot&) = delete;

        void* getData() const { return data; }
        std::size_t getSize() const { return size; }
        // Writes the view's changes through (FlushViewOfFile); a failure
        // throws TdsError<ipc::PlatformError>.
        void flush();

      private:
        void* base;
        void* data;  // the block's first byte; the same as base
        std::size_t size;
    };

    // Creates the block `name` of `size` bytes, or opens it when it exists
    // already (its content then stays). Throws TdsError<ipc::PlatformError>.
    static SharedMemoryUnsafe create(const std::string& name, std::size_t size);
    // Opens the existing block `name`, taken to be `size` bytes long. A name
    // that no process has created throws TdsError<ipc::PlatformError>.
    static SharedMemoryUnsafe open(const std::string& name, std::size_t size);
    // A fresh GUID in lower-case text form without braces (36 characters), for
    // a block that needs a name of its own. Throws TdsError<ipc::PlatformError>.
    static std::string createGuid();

    SharedMemoryUnsafe(SharedMemoryUnsafe&&) = default;
    SharedMemoryUnsafe& operator=(SharedMemoryUnsafe&&) = default;

    std::size_t getSize() const { return size; }
    const std::string& getName() const { return name; }

  private:
    enum class Mode { CreateOrOpen, OpenExisting };

    SharedMemoryUnsafe(Mode mode, const std::string& name, std::size_t size);
    static UniqueHandle create(Mode mode, const std::string& name, std::size_t size);

    UniqueHandle mapping;
    std::size_t size;
    std::string name;
};

}  // namespace ipc
