#pragma once

#include <string>

#include "common/external_tool.h"
#include "common/string_list.h"

namespace velto {

// Generates the R.jar of a project: an R class for every unpacked aar the project references,
// compiled into VeltoSDK_JarGen\<name>\R_JAVA_<name>.jar and added to the project. Skipped when
// the app's built resources are unchanged since the last run and that jar exists. A relative
// project path is taken from the current folder. Every step is reported to the receiver, which
// must be set. Returns false after a reported failure: an aar whose R.java could not be made
// (invalid package, aapt failed), a build script that failed or left no jar; a failed run adds
// no reference and leaves the resource cache alone, so the next run builds again.
bool GenerateProject_R_Java_Jar(const std::string& AProjectFilePath,
                                const std::string& AAndroidPlatform,
                                const std::string& ADelphiVersion,
                                const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent);

// Builds the aapt command line that writes R.java for a manifest's package and runs it; true when
// aapt ran and succeeded.
bool GenerateResJavaBatString(const std::string& AGenResJavaSrcDirPath,
                              const std::string& AAndroidSDKAaptExeFilePath,
                              const std::string& AAndroidSystemJarFilePath,
                              const std::string& AProjectResPath,
                              const std::string& AAndroidManifestXmlFilePath,
                              std::string& AGenR_Java_Command,
                              const TGetCommandLineOutputEvent& AGetCommandLineOutputEvent);

} // namespace velto
