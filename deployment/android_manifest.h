#pragma once

#include <string>

// AndroidManifest.template.xml: TProjectConfig's manifest operations (deployment/project_config.h)
// and the manifest reading other features share.

namespace velto {

// The package attribute of a manifest's root element; empty when it has none.
std::string GetAndroidPackageName(const std::string& AAndroidManifestXmlFilePath);

} // namespace velto
