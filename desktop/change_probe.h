#pragma once

#include <QByteArray>
#include <map>
#include <string>
#include <vector>

namespace velto {

// Tells which files a command changed, so that the window can say what it did: the content of
// every watched file (and of every file below a watched folder) is fingerprinted when the probe
// is made and compared by ChangedFiles.
class TFileChangeProbe {
public:
    // Paths as the engine takes them (Windows or native form); missing ones are watched too, so
    // a file the command creates counts.
    explicit TFileChangeProbe(std::vector<std::string> AFiles,
                              std::vector<std::string> AFolders = {});

    // Native paths of the files written, created or removed since the probe was made, sorted.
    std::vector<std::string> ChangedFiles() const;

private:
    std::map<std::string, QByteArray> Snapshot() const;

    std::vector<std::string> FFiles;
    std::vector<std::string> FFolders;
    std::map<std::string, QByteArray> FBefore;
};

} // namespace velto
