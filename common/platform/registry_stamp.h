#pragma once

#include <cstdint>
#include <string>

namespace velto {

// What the file system tells of a registry store without reading it, to see whether it changed
// since it was read. Times are nanoseconds of StoreClockNow's clock.
struct TStoreStamp {
    bool Exists = false;
    uint64_t Size = 0;
    uint64_t Device = 0;
    uint64_t Inode = 0;   // file index on Windows: a file replaced by rename gets another one
    int64_t Modified = 0; // last write
    int64_t Changed = 0;  // last change of content or attributes; a program that sets the
                          // write time back cannot set this one
    friend bool operator==(const TStoreStamp&, const TStoreStamp&) = default;
};

// The stamp of the file as it is now; Exists false when there is no such file.
TStoreStamp StoreStampOf(const std::string& AFileName);

// The current time in the clock the stamps use.
int64_t StoreClockNow();

// The text of a REG_EXPAND_SZ value as a reader gets it: with its %VARIABLES% expanded on
// Windows, as stored elsewhere.
std::string ExpandRegistryString(const std::string& AText);

} // namespace velto
