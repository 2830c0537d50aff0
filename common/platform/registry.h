#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "common/error.h"
#include "common/lang.h"

namespace velto {

// A registry operation failed: a value of the wrong type, a value that cannot be written, or a
// registry file that cannot be read (the message then names the file and the line).
class ERegistryError : public EVeltoError {
public:
    explicit ERegistryError(const std::string& AMessage)
        : EVeltoError("ERegistryError", AMessage) {}
};

// One open key. Value names compare without regard to letter case; "" is the default value.
class IRegistryKey {
public:
    virtual ~IRegistryKey() = default;

    // Subkey names in the order Windows enumerates them: sorted by their upper-case form.
    virtual TStringList GetKeyNames() = 0;
    // Value names in the order they were written.
    virtual TStringList GetValueNames() = 0;
    virtual bool ValueExists(const std::string& AName) = 0;
    // A missing value or one of another type than REG_DWORD raises ERegistryError.
    virtual int32_t ReadInteger(const std::string& AName) = 0;
    // A missing value reads as ""; one of another type than REG_SZ raises ERegistryError.
    virtual std::string ReadString(const std::string& AName) = 0;
    virtual void WriteInteger(const std::string& AName, int32_t AValue) = 0;
    virtual void WriteString(const std::string& AName, const std::string& AValue) = 0;
};

// HKEY_CURRENT_USER of one registry: the system's, or a file standing in for it.
class IRegistryHive {
public:
    virtual ~IRegistryHive() = default;

    // AKeyPath: key names below HKEY_CURRENT_USER, outermost first; empty for the root. Null
    // when the key does not exist (and may not be created) or cannot be created.
    virtual std::unique_ptr<IRegistryKey> OpenKey(const TStringList& AKeyPath, bool ACanCreate) = 0;

    // The writes between BeginUpdate and EndUpdate form one update; use TRegistryUpdate rather
    // than calling these. A hive that cannot group writes (the Win32 registry) writes each one
    // at once, in the order given, so callers write the value that makes an entry count last.
    virtual void BeginUpdate() {}
    // ACommit false drops what the update changed, where the hive can.
    virtual void EndUpdate(bool ACommit) { (void)ACommit; }
};

// One logical change of a hive: the file store keeps every write in memory until Commit and
// then rewrites the file once, atomically; on a failed write or without Commit nothing of it
// reaches the file. Scopes nest: an inner one joins the outermost, which alone writes.
class TRegistryUpdate {
public:
    explicit TRegistryUpdate(std::shared_ptr<IRegistryHive> AHive);
    ~TRegistryUpdate(); // without Commit: the update is dropped
    TRegistryUpdate(const TRegistryUpdate&) = delete;
    TRegistryUpdate& operator=(const TRegistryUpdate&) = delete;

    // Raises ERegistryError naming the store and the keys changed when the store cannot be
    // written; the update is then dropped.
    void Commit();

private:
    std::shared_ptr<IRegistryHive> FHive;
    bool FOpen = true;
};

// HKEY_CURRENT_USER of this system. On Windows it is the registry itself, unless the
// environment variable VELTOSDK_REGISTRY names a file: then, as on every other system, it is
// the file RegistryFileName() names.
std::shared_ptr<IRegistryHive> CurrentUserRegistry();

// The file that stands in for HKEY_CURRENT_USER: VELTOSDK_REGISTRY if set, else
// $XDG_CONFIG_HOME/veltosdk/HKCU.reg, else ~/.config/veltosdk/HKCU.reg. On Windows only
// VELTOSDK_REGISTRY counts, and "" means the real registry.
std::string RegistryFileName();

// A registry kept in a file of the format `reg export` writes, so the export of a real RAD
// Studio machine can be used as it is. Keys outside HKEY_CURRENT_USER are kept but never
// addressed; values of types other than REG_SZ and REG_DWORD are kept byte for byte. All
// callers of one file share one hive. The file is read again whenever it has changed; a
// change is written atomically, in the encoding the file had (a new file: UTF-16LE with BOM
// and CR LF, like `reg export`), at once or, within a TRegistryUpdate, when it commits. A
// write that changes nothing writes nothing. A missing file is an empty registry; a malformed
// one raises ERegistryError and is never overwritten.
std::shared_ptr<IRegistryHive> OpenRegistryFile(const std::string& AFileName);

// How file stores reach the disk: the bytes of the whole store in pieces, one after the
// other, to replace the file with. WriteFilePiecesAtomic unless a test installs a stand-in (one
// that fails, counts or records).
using TRegistryStoreWriter = std::function<void(const std::string& AFileName,
                                                std::span<const std::string_view> APieces)>;
// Installs AWriter (empty: the default) and returns the previous one.
TRegistryStoreWriter SetRegistryStoreWriter(TRegistryStoreWriter AWriter);

// What the file stores of this process did, for benchmarks and tests.
struct TRegistryStoreCounters {
    uint64_t Parses = 0; // files read and parsed
    uint64_t Writes = 0; // files rewritten
};
TRegistryStoreCounters RegistryStoreCounters();
void ResetRegistryStoreCounters();

// The accessor the IDE-registry logic works with, rooted at HKEY_CURRENT_USER. Until a key is
// opened, and after CloseKey, the value operations act on the root itself.
class TRegistry {
public:
    TRegistry(); // CurrentUserRegistry()
    explicit TRegistry(std::shared_ptr<IRegistryHive> AHive);
    ~TRegistry();
    // The hive it works on, to group its writes with TRegistryUpdate.
    const std::shared_ptr<IRegistryHive>& Hive() const { return FHive; }
    TRegistry(const TRegistry&) = delete;
    TRegistry& operator=(const TRegistry&) = delete;

    // A path that begins with '\' is taken from the root, any other from the open key; a
    // trailing '\' is allowed. ACanCreate creates the key and its missing parents. False
    // when the key cannot be opened; the open key then stays as it was.
    bool OpenKey(const std::string& AKey, bool ACanCreate);
    void CloseKey();
    // The open key as "\Software\..." ("" when none is open).
    std::string CurrentPath() const;

    TStringList GetKeyNames();
    TStringList GetValueNames();
    bool ValueExists(const std::string& AName);
    int32_t ReadInteger(const std::string& AName);
    std::string ReadString(const std::string& AName);
    void WriteInteger(const std::string& AName, int32_t AValue);
    void WriteString(const std::string& AName, const std::string& AValue);

private:
    IRegistryKey& Current();

    std::shared_ptr<IRegistryHive> FHive;
    std::unique_ptr<IRegistryKey> FKey;
    TStringList FPath;
};

} // namespace velto
