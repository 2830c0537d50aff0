#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "common/platform/file_system.h"
#include "common/platform/registry.h"

namespace velto::test {

// For the lifetime of the object, file stores are written through this stand-in: it records
// every write and passes it on to the disk, or with AFail raises a file error instead, as a
// full disk would. The previous writer is put back afterwards.
class TScopedStoreWriter {
public:
    explicit TScopedStoreWriter(bool AFail = false) {
        FSaved = SetRegistryStoreWriter(
            [this, AFail](const std::string& AFile, std::span<const std::string_view> APieces) {
                if (AFail)
                    throw EFileError("Cannot write file '" + AFile + "': No space left on device");
                std::string bytes;
                for (const std::string_view piece : APieces)
                    bytes += piece;
                Writes.push_back(bytes);
                WriteFileAtomic(AFile, bytes);
            });
    }
    ~TScopedStoreWriter() { SetRegistryStoreWriter(FSaved); }
    TScopedStoreWriter(const TScopedStoreWriter&) = delete;
    TScopedStoreWriter& operator=(const TScopedStoreWriter&) = delete;

    std::vector<std::string> Writes;

private:
    TRegistryStoreWriter FSaved;
};

} // namespace velto::test
