#pragma once

// The two ways SaveDeployFileListToProject edits a project's Deployment section. The splice is
// the one used; the document way takes the files the splice leaves alone, and stands as the
// reference the splice must match byte for byte.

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

// The same edit on a document loaded for scanning, done on its bytes: finds the entries in the
// tree, then copies the file in one pass with the changed values and the new entries put in.
// For a UTF-8 file (with or without BOM) of the usual shape it gives exactly the bytes the
// document way gives; for any other (another encoding, text or comments where values or new
// elements go, formatting it cannot read indentation from) it gives nullopt and leaves the
// file to EditDeploySectionInDocument. The result always has Pieces; Bytes only with AJoin.
std::optional<TDeploySectionEdit> EditDeploySectionBySplice(const TXMLDocument& AScanned,
                                                            const TDeployFileList& ADeployFileList,
                                                            bool AJoin = true);

// Test seam: while set, every save of a deploy list also edits the project the document way and
// hands both results over (ASpliced is empty for a file the splice left alone), so any test
// that saves checks the splice against the document way. Returns the observer it replaces.
using TDeploySpliceObserver =
    std::function<void(const std::string& APath, const std::optional<TDeploySectionEdit>& ASpliced,
                       const TDeploySectionEdit& AByDocument)>;
TDeploySpliceObserver SetDeploySpliceObserverForTesting(TDeploySpliceObserver AObserver);

} // namespace velto
