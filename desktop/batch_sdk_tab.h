#pragma once

#include <QString>

#include "desktop/form_tab.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace velto {

// The batch tab: the SDK bundle folders the project uses, ticked in a list and kept in the
// project's SDK list file, and applied to the project in one run.
class TBatchSDKTab : public TFormTab {
    Q_OBJECT
public:
    explicit TBatchSDKTab(TWindowContext& AContext);

    // Sets the checks of the list from the project's SDK list file.
    void SyncEnabledSDKS();
    // First item whose caption equals ACaption exactly; null when none.
    static QTreeWidgetItem* FindListViewItem(const QTreeWidget* AListView, const QString& ACaption);

    void Button1Click();
    void Button7Click();
    void btnBatchProcessSDKsClick();

private:
    QTreeWidget* lvNeedUseSDKs = nullptr;
};

} // namespace velto
