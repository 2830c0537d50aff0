#pragma once

// The byte splice SaveDeployFileListToProject uses to edit a project's Deployment section: the
// file's own bytes are copied, with only the changed values and the block of new entries put in.

#include <optional>

#include "common/xml_document.h"
#include "deployment/config_model.h"
#include "deployment/deploy_section.h"

namespace velto {

// The same edit on a document loaded for scanning, done on its bytes: finds the entries in the
// tree, then copies the file in one pass with the changed values and the new entries put in.
// For a UTF-8 file (with or without BOM) of the usual shape it gives exactly the bytes the
// document way gives; for any other (another encoding, text or comments where values or new
// elements go, formatting it cannot read indentation from) it gives nullopt and leaves the
// file to EditDeploySectionInDocument. The result always has Pieces; Bytes only with AJoin.
std::optional<TDeploySectionEdit> EditDeploySectionBySplice(const TXMLDocument& AScanned,
                                                            const TDeployFileList& ADeployFileList,
                                                            bool AJoin = true);

} // namespace velto
