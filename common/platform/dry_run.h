#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velto {

// What one recorded run changed or would change. Paths are as the engine names them
// (native form).
struct TFileChange {
    std::string Path;
    std::optional<std::string> Before; // bytes before the run; nullopt: the file did not exist
    std::optional<std::string> After;  // bytes after the run; nullopt: the file was removed
};

struct TRunRecord {
    std::vector<TFileChange> Files; // every file whose bytes differ at the end, in order of
                                    // first write; unchanged files left out
    std::vector<std::string> CreatedFolders;
    std::vector<std::string> Unpacked;        // "archive -> folder"
    std::vector<std::string> ToolRuns;        // command lines that ran (or would have)
    std::vector<std::string> RegistryChanges; // "HKCU\\key\\Name: old -> new" (or "(new)")
};

// While alive, every write of the engine is recorded. ADryRun: writes stay in memory (later
// reads see them), tools do not run (ExecuteCommand/RunProcess record the command line and
// report exit code 0 and no output), the registry is not written (changes recorded, later
// reads see them). Not a dry run: everything happens for real and is recorded the same way,
// so a real run can print the same diff. One scope at a time per process.
class TRecordingScope {
public:
    explicit TRecordingScope(bool ADryRun);
    ~TRecordingScope();
    TRecordingScope(const TRecordingScope&) = delete;
    TRecordingScope& operator=(const TRecordingScope&) = delete;
    const TRunRecord& Record(); // the record so far (files compared at call time)

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace velto
