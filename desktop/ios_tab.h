#pragma once

#include <functional>
#include <string>

#include "desktop/form_tab.h"

class QLabel;
class QLineEdit;

namespace velto {

// The iOS tab: the linker options and info.plist entries the SDK adds to the project, and the
// frameworks and libraries it registers with the IDE's iOS SDKs.
class TIOSTab : public TFormTab {
    Q_OBJECT
public:
    explicit TIOSTab(TWindowContext& AContext);

    // Takes the SDK variables, as the variables tab shows them, into the window's configuration.
    std::function<void()> OnCollectVariables;

    void NewConfig() override;
    void LoadConfig(const TProjectConfig& AConfig) override;
    void SaveConfig(TProjectConfig& AConfig) const override;

    void btnProcessIOSLinkerOptionsClick();
    void btnProcessIOSPlistRootNodesClick();
    void btnAddFrameworksToAllIOSSDKClick();
    void btnAddDylibsToAllIOSSDKClick();

private:
    void AddLibrariesToAllIOSSDK(const QPlainTextEdit* AMemo, int APathType,
                                 const std::string& APathDir);

    QLineEdit* edtIOSLinkerOptions = nullptr;
    QPlainTextEdit* memIOS_SDK_Frameworks = nullptr;
    QPlainTextEdit* memIOS_SDK_Dylibs = nullptr;
    QPlainTextEdit* memIOSPlistRootNodes = nullptr;
    QLabel* lblAddIOSFrameworkHint = nullptr;
};

} // namespace velto
