#pragma once

// The Deployment section of a project file: finding it, and editing it through the document (the
// way every file can take, and the reference the byte splice of deploy_section_splice.h must
// match). TProjectConfig::SaveDeployFileListToProject and LoadDeployFileListFromProject are
// defined in deploy_section.cpp.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/xml_document.h"
#include "deployment/config_model.h"

namespace velto {

enum class TDeploySectionProblem {
    None,
    NoProjectExtensions,
    NoBorlandProject,
    NoDeployment,
    Version
};

// Finds ProjectExtensions, BorlandProject and Deployment (the first of each name) and checks
// the section's Version.
TDeploySectionProblem FindDeploySection(const TXMLDocument& ADoc, TXMLNode& ADeployment);

// What writing a deploy list into a project comes to.
struct TDeploySectionEdit {
    TDeploySectionProblem Problem = TDeploySectionProblem::None;
    bool Modified = false; // an entry was added or a value changed
    std::string Bytes;     // the whole file afterwards, when Modified (and asked for)
    // The splice's file afterwards, when Modified: pieces to write one after the other, ranges
    // of the scanned document's source (valid while it lives) and of Rendered.
    std::vector<std::string_view> Pieces;
    std::shared_ptr<const std::string> Rendered;
};

// Edits the tree of a document loaded for editing and writes it back with the XML writer.
// Raises what the XML layer raises (a value element that holds elements, a file whose bytes
// cannot be written back).
TDeploySectionEdit EditDeploySectionInDocument(TXMLDocument& ADoc,
                                               const TDeployFileList& ADeployFileList);

// Test seam: while set, every save of a deploy list also edits the project the document way and
// hands both results over (ASpliced is empty for a file the splice left alone), so any test
// that saves checks the splice against the document way. Returns the observer it replaces.
using TDeploySpliceObserver =
    std::function<void(const std::string& APath, const std::optional<TDeploySectionEdit>& ASpliced,
                       const TDeploySectionEdit& AByDocument)>;
TDeploySpliceObserver SetDeploySpliceObserverForTesting(TDeploySpliceObserver AObserver);

} // namespace velto
