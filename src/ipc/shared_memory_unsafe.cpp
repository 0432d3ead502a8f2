/*
 * Both public factories pass a Mode to one private create(), which returns a checked mapping
 * handle. The object keeps that handle with the size and name, and a Snapshot maps a view from it
 * for the length of one access. Failed Windows calls become PlatformError, which guarded stops
 * from leaving the Snapshot's destructor.
 */
#include "ipc/shared_memory_unsafe.h"

#include <rpc.h>

#include "foundation/log_exception.h"
#include "foundation/tds_error.h"
#include "foundation/win.h"
#include "ipc/ipc_error.h"

namespace ipc {

// Both the creator and the openers set up their mapping here.
UniqueHandle SharedMemoryUnsafe::create(Mode mode, const std::string& name, std::size_t size) {
    // INVALID_HANDLE_VALUE asks for memory from the paging file. CreateFileMappingA also succeeds
    // for an existing name and then ignores the size given, so only a null handle counts as
    // failure.
    UniqueHandle mapping(mode == Mode::OpenExisting
                             ? OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name.c_str())
                             : CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                                  static_cast<DWORD>(size), name.c_str()));
    if (!mapping) {
        TDS_THROW(PlatformError());
    }
    return mapping;
}

SharedMemoryUnsafe::SharedMemoryUnsafe(Mode mode, const std::string& name, std::size_t size)
    : mapping(create(mode, name, size)), size(size), name(name) {}

SharedMemoryUnsafe SharedMemoryUnsafe::create(const std::string& name, std::size_t size) {
    return SharedMemoryUnsafe(Mode::CreateOrOpen, name, size);
}

SharedMemoryUnsafe SharedMemoryUnsafe::open(const std::string& name, std::size_t size) {
    return SharedMemoryUnsafe(Mode::OpenExisting, name, size);
}

std::string SharedMemoryUnsafe::createGuid() {
    GUID guid;
    if (FAILED(CoCreateGuid(&guid))) {
        TDS_THROW(PlatformError());
    }
    RPC_CSTR text = nullptr;
    if (UuidToStringA(&guid, &text) != RPC_S_OK) {
        TDS_THROW(PlatformError());
    }
    // Copied before RpcStringFreeA below frees the text.
    const std::string result(reinterpret_cast<const char*>(text));
    if (RpcStringFreeA(&text) != RPC_S_OK) {
        TDS_THROW(PlatformError());
    }
    return result;
}

// A size too large for the mapping that open() found fails here, since OpenFileMappingA takes no
// size.
SharedMemoryUnsafe::Snapshot::Snapshot(const SharedMemoryUnsafe& memory)
    : base(MapViewOfFile(memory.mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, memory.size)),
      data(base),
      size(memory.size) {
    // Throwing from the constructor means the destructor does not run, so a null base is not
    // unmapped.
    if (base == nullptr) {
        TDS_THROW(PlatformError());
    }
}

SharedMemoryUnsafe::Snapshot::~Snapshot() {
    guarded(TDS_CATCH_SITE, [&] {
        if (!UnmapViewOfFile(base)) {
            TDS_THROW(PlatformError());
        }
    });
}

void SharedMemoryUnsafe::Snapshot::flush() {
    if (!FlushViewOfFile(base, size)) {
        TDS_THROW(PlatformError());
    }
}

}  // namespace ipc
