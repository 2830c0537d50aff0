// icons and launch: every app icon or launch picture a project's properties name, made from one
// picture and written beside the project, and the properties pointed at them, as the window's
// picture tab does. Built only where Qt is available.

#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <clocale>
#include <optional>

#include "cli/cli.h"
#include "deployment/deployment.h"
#include "pictures/picture_run.h"

namespace velto::cli {

namespace {

struct TPictureArgs {
    std::string Project, Picture;
    double Corner = 0;
    std::string Color;
    int BaseHeight = 960;
};

// The run waits for its workers in a Qt event loop, which needs an application object. It must
// not change the C locale the engine formats and converts text with.
class TQtScope {
public:
    TQtScope() : FLocale(std::setlocale(LC_ALL, nullptr)) {
        if (!QCoreApplication::instance())
            FApp.emplace(FArgc, FArgv);
        std::setlocale(LC_ALL, FLocale.c_str());
    }

private:
    std::string FLocale;
    inline static char FName[] = "veltosdk";
    inline static char* FArgv[] = {FName, nullptr};
    inline static int FArgc = 1;
    std::optional<QCoreApplication> FApp;
};

// The inputs are checked before anything is written: a project that does not parse or a picture
// that cannot be read would otherwise leave a folder of pictures behind for nothing.
struct TInputs {
    std::string Project, Picture, SaveDir;
};

TInputs CheckInputs(const TPictureArgs& AArgs) {
    TInputs inputs;
    inputs.Project = ExistingFile(AArgs.Project, "project file");
    TXMLDocument().LoadFromFile(inputs.Project);
    inputs.Picture = ExistingFile(AArgs.Picture, "picture");
    QImageReader reader(QString::fromStdString(FromNativePath(ToNativePath(inputs.Picture))));
    if (reader.read().isNull())
        throw EUsageError("picture '" + inputs.Picture +
                          "' cannot be read: " + reader.errorString().toStdString());
    inputs.SaveDir = ExtractFilePath(inputs.Project);
    return inputs;
}

// FFRRGGBB as the window's colour box takes it: the alpha digits are ignored, the background is
// always opaque.
TPictureColor ParseColor(const std::string& ACode) {
    const bool hex =
        ACode.size() == 8 && ACode.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!hex)
        throw EUsageError("--color '" + ACode + "': expected eight hexadecimal digits FFRRGGBB");
    const auto byte = [&ACode](size_t AFrom) {
        return static_cast<TPictureColor>(std::stoul(ACode.substr(AFrom, 2), nullptr, 16));
    };
    return byte(2) + (byte(4) << 8) + (byte(6) << 16);
}

// Writes the pictures, then sets the properties; the properties never point at pictures that a
// failed run did not write.
int RunPictures(const TInputs& AInputs, const std::vector<TPictureJob>& AJobs,
                bool (TProjectConfig::*ASetProperties)(const std::string&)) {
    Console().Reset();
    const TPictureRunResult result = RunPictureJobs(AJobs);
    const std::string dir = FromNativePath(ToNativePath(AInputs.SaveDir));
    const std::string before = ReadFileBytes(AInputs.Project);
    TProjectConfig config;
    const bool set = (config.*ASetProperties)(AInputs.Project);
    const bool projectChanged = ReadFileBytes(AInputs.Project) != before;
    if (!set || Console().ProblemCount() > 0) {
        Console().ReleaseHeldMessages();
        return ecFailed;
    }
    const std::string total = std::to_string(result.Total);
    const std::string changed = std::to_string(result.Changed);
    if (result.Changed == 0 && !projectChanged) {
        Console().Progress(GetLangString(
            {total + "张图片和工程属性均无变化, 未写入任何文件。",
             "Nothing to change; no file was written (" + total + " pictures up to date)."}));
        return ecDone;
    }
    Console().Progress(GetLangString({changed + "/" + total + "张图片已写入" + dir,
                                      changed + " of " + total + " pictures written to " + dir}));
    Console().Progress(
        projectChanged ? GetLangString({"工程属性已设置: ", "Properties set in "}) + AInputs.Project
                       : GetLangString({"工程属性无需修改", "Properties already set"}));
    return ecDone;
}

void AddPictureArgs(CLI::App& ACommand, TPictureArgs& AArgs, const std::string& AWhat) {
    ACommand.add_option("PROJECT", AArgs.Project, "The project file (.dproj)")->required();
    ACommand
        .add_option("--picture", AArgs.Picture, "The " + AWhat + " picture (PNG, JPEG, BMP...)")
        ->required();
}

} // namespace

TCommand RegisterIconsCommand(CLI::App& AApp) {
    auto args = std::make_shared<TPictureArgs>();
    CLI::App* command = AddCommand(
        AApp, "icons",
        "Make every app icon the project's Android and iOS properties name from one picture, "
        "write them beside the project (with the Getui push SDK icons) and set the properties");
    AddPictureArgs(*command, *args, "icon");
    command
        ->add_option("--corner", args->Corner,
                     "Round the corners: below 1 a fraction of the width (0.15), from 1 up a "
                     "radius in pixels; 0 keeps them square")
        ->capture_default_str()
        ->check(CLI::NonNegativeNumber);
    return {command, [args] {
                TQtScope qt;
                const TInputs inputs = CheckInputs(*args);
                return RunPictures(inputs,
                                   ProjectIconJobs(inputs.Picture, inputs.SaveDir, args->Corner),
                                   &TProjectConfig::SaveProjectIconToProject);
            }};
}

TCommand RegisterLaunchCommand(CLI::App& AApp) {
    auto args = std::make_shared<TPictureArgs>();
    CLI::App* command =
        AddCommand(AApp, "launch",
                   "Make every launch image the project's Android and iOS properties name from "
                   "one picture, write them beside the project and set the properties");
    AddPictureArgs(*command, *args, "launch");
    command->add_option("--color", args->Color,
                        "Centre the picture on this background colour (FFRRGGBB) on the iOS "
                        "sizes, scaled in proportion, instead of stretching it; Android launch "
                        "images are always stretched");
    command
        ->add_option("--base-height", args->BaseHeight,
                     "With --color: the target height at which the picture keeps its own size")
        ->capture_default_str()
        ->check(CLI::PositiveNumber);
    return {command, [args] {
                const std::optional<TPictureColor> color =
                    args->Color.empty() ? std::nullopt
                                        : std::optional<TPictureColor>(ParseColor(args->Color));
                TQtScope qt;
                const TInputs inputs = CheckInputs(*args);
                return RunPictures(inputs,
                                   color ? ProjectCombinedLaunchImageJobs(inputs.Picture,
                                                                          inputs.SaveDir, *color,
                                                                          args->BaseHeight)
                                         : ProjectLaunchImageJobs(inputs.Picture, inputs.SaveDir),
                                   &TProjectConfig::SaveProjectLaunchImageToProject);
            }};
}

} // namespace velto::cli
