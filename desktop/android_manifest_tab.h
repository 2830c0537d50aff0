#pragma once

#include <functional>

#include "desktop/form_tab.h"

namespace velto {

// The Android manifest tab: the permissions and the application's components (activities,
// services, receivers, providers) the SDK adds to the project's manifest template.
class TAndroidManifestTab : public TFormTab {
    Q_OBJECT
public:
    explicit TAndroidManifestTab(TWindowContext& AContext);

    // Takes the SDK variables, as the variables tab shows them, into the window's configuration.
    std::function<void()> OnCollectVariables;

    void btnProcessAndroidUsersPermissionsClick();
    void btnProcessAndroidApplicationChildNodesClick();

private:
    QPlainTextEdit* memAndroidUsersPermissions = nullptr;
    QPlainTextEdit* memAndroidApplicationChildNodes = nullptr;
};

} // namespace velto
