#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/base_list.h"
#include "common/string_list.h"

namespace velto {

// One deploy rule: a local file or folder that goes to a remote directory on one platform.
class TDeployConfig : public TObject {
public:
    std::string ClassName() const override { return "TDeployConfig"; }

    std::string Platform_;
    std::string LocalDir;  // absolute or relative to the project folder; folders end with '\'
    std::string RemoteDir; // ends with '\', e.g. "res\" or ".\assets\internal\"
    // The rule expanded into single files (same index in both); never stored.
    TStringList LocalFiles;
    TStringList RemoteFiles;

    // deploy_section.cpp: fills LocalFiles and RemoteFiles from the disk; AProjectDir ends with a
    // delimiter.
    void LoadFileList(const std::string& AProjectDir);
};

// A configuration variable: every occurrence of Name is replaced by Value.
class TConfigVariable : public TObject {
public:
    std::string ClassName() const override { return "TConfigVariable"; }

    std::string Name;
    std::string Value;
    std::string Desc;
};

// The per-platform part of a Deployment entry, texts as they stand in the project file.
class TDeployFilePlatform : public TObject {
public:
    std::string ClassName() const override { return "TDeployFilePlatform"; }

    std::string Platform_;
    std::string RemoteDir;
    std::string RemoteName;
    std::string Overwrite;
    std::string Enabled; // empty: the entry does not set it
};

class TDeployFilePlatformList : public TTypedList<TDeployFilePlatform> {
public:
    TDeployFilePlatformList() : TTypedList(ooOwned, true) {}
    std::string ClassName() const override { return "TDeployFilePlatformList"; }

    // First entry whose platform matches, ASCII letter case ignored; null if none.
    TDeployFilePlatform* FindItemByPlatform(const std::string& APlatform) const;
};

// One file entry of a project's Deployment section.
class TDeployFile : public TObject {
public:
    std::string ClassName() const override { return "TDeployFile"; }

    std::string LocalName;
    std::string Class_;
    std::string Configuration;
    TDeployFilePlatformList Platforms;

    // First platform entry of exactly that name; null if none.
    TDeployFilePlatform* FindPlatform(const std::string& APlatform) const;
    // The platform names joined by "," without blanks.
    std::string PlatformsCommaText() const;
};

class TDeployFileList : public TTypedList<TDeployFile> {
public:
    TDeployFileList() : TTypedList(ooOwned, true) {}
    std::string ClassName() const override { return "TDeployFileList"; }

    // First entry whose LocalName matches, ASCII letter case ignored; null if none.
    TDeployFile* FindItemByLocalName(const std::string& ALocalName) const;
    // The last entry with a platform APlatform whose RemoteDir + RemoteName is ARemotePath,
    // letter case significant; null if none.
    TDeployFile* FindItemByRemoteName(const std::string& ARemotePath,
                                      const std::string& APlatform) const;
};

class TDeployConfigList : public TTypedList<TDeployConfig> {
public:
    TDeployConfigList();
    ~TDeployConfigList() override;
    std::string ClassName() const override { return "TDeployConfigList"; }

    // deploy_section.cpp: expands every rule into Deployment entries (into
    // PreviewDeployFileList). Resource files of an SDK's "res\" folder are renamed on disk to
    // carry the SDK's name. Always true.
    bool GeneratePreviewDeployFileList(const std::string& AProjectPath);

    TDeployFileList& PreviewDeployFileList() { return *FPreviewDeployFileList; }

private:
    std::unique_ptr<TDeployFileList> FPreviewDeployFileList;
};

class TConfigVariableList : public TTypedList<TConfigVariable> {
public:
    TConfigVariableList() : TTypedList(ooOwned, true) {}
    std::string ClassName() const override { return "TConfigVariableList"; }

    // First variable of exactly that name; null if none.
    TConfigVariable* FindItemByName(const std::string& AName) const;
};

// Substitutes the variables in every line, in place: for each line and each variable in list
// order, every occurrence of the name is replaced by the value. A later variable also sees what
// an earlier one brought in. An empty name never matches.
void ProcessConfigVariables(TStringList& AStringList, const TConfigVariableList& AConfigVariableList);

// Replaces every occurrence of AFrom by ATo in every line, in place, left to right, without
// rescanning inserted text.
void ReplaceStringList(const std::string& AFrom, const std::string& ATo, TStringList& AStringList);

// Remote directories offered for a rule.
extern TStringList GlobalDeployConfigRemoteDirList;
// iOS frameworks and system libraries every whole-configuration run registers with the IDE.
extern TStringList GlobalIOSFrameworkList;
extern TStringList GlobalIOSDylibList;

// The engine's message channel: every progress and failure message passes through here to the
// global log and then to the one listener, if set.
using TDeployConfigLogEvent = std::function<void(TObject* Sender, const std::string& ALog)>;
extern TDeployConfigLogEvent OnDeployConfigLog;
void DoDeployConfigLog(TObject* Sender, const std::string& ALog);

} // namespace velto
