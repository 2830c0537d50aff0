/*
 * Builds the batch tab: a checkable list seeded with DefaultBatchSDKs and three buttons with
 * literal captions, since the caption table has no rows for them. Loading sets the checks from the
 * project's SDK list file through SyncEnabledSDKS, and saving writes the checked captions back
 * through SaveEnabledSDKS. The batch button runs ProcessEnabledSDKS over the list file as last
 * saved, not over the current checks. The list and the file are linked only by caption text, so a
 * name in the file that the list lacks is appended as a new checked item.
 */
#include "desktop/batch_sdk_tab.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "deployment/deployment.h"
#include "desktop/busy_cursor.h"
#include "desktop/form_rows.h"
#include "desktop/form_text.h"
#include "desktop/window_context.h"

namespace velto {

namespace {

// SDK bundle folders the list offers before any project adds its own.
const QStringList DefaultBatchSDKs = {
    QStringLiteral("AliPaySDK"),
    QStringLiteral("JPushSDK"),
    QStringLiteral("android-support-v4"),
    QStringLiteral("android-support-v7-appcompat"),
    QStringLiteral("android-support-v7-recyclerview"),
    QStringLiteral("GlideSDK"),
    QStringLiteral("JZVideoPlayerSDK"),
    QStringLiteral("VideoViewPagerSDK"),
};

} // namespace

TBatchSDKTab::TBatchSDKTab(TWindowContext& AContext) : TFormTab(AContext, "TabSheet1") {
    lvNeedUseSDKs = MakeNamed<QTreeWidget>("lvNeedUseSDKs");
    lvNeedUseSDKs->setRootIsDecorated(false);
    lvNeedUseSDKs->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvNeedUseSDKs->setHeaderLabels({QStringLiteral("SDK")});
    // A stretched last column would override the width.
    lvNeedUseSDKs->header()->setStretchLastSection(false);
    lvNeedUseSDKs->setColumnWidth(0, 100);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(
        Row({MakeButton("Button1", QStringLiteral("加载选中的SDK")),
             MakeButton("Button7", QStringLiteral("保存选中的SDK")),
             MakeButton("btnBatchProcessSDKs", QStringLiteral("批量处理所选中的SDK"))}));
    layout->addWidget(lvNeedUseSDKs, 1);
    // Default items start unchecked; ticking a box and saving is how a bundle joins the project's
    // list.
    for (const QString& name : DefaultBatchSDKs) {
        auto* item = new QTreeWidgetItem(lvNeedUseSDKs, {name});
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, Qt::Unchecked);
    }
    FContext.ConnectCommands<TBatchSDKTab>(
        *this, {
                   {"Button1", &TBatchSDKTab::Button1Click},
                   {"Button7", &TBatchSDKTab::Button7Click},
                   {"btnBatchProcessSDKs", &TBatchSDKTab::btnBatchProcessSDKsClick},
               });
}

QTreeWidgetItem* TBatchSDKTab::FindListViewItem(const QTreeWidget* AListView,
                                                const QString& ACaption) {
    // A linear, case-sensitive scan; when captions repeat, the first match wins.
    for (int i = 0; i < AListView->topLevelItemCount(); ++i)
        if (AListView->topLevelItem(i)->text(0) == ACaption)
            return AListView->topLevelItem(i);
    return nullptr;
}

void TBatchSDKTab::SyncEnabledSDKS() {
    // All checks are cleared first, so an item missing from the file ends unchecked. Every item
    // ends unchecked when the file is absent or unreadable.
    for (int i = 0; i < lvNeedUseSDKs->topLevelItemCount(); ++i)
        lvNeedUseSDKs->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
    const std::string listFile = EnabledSDKsFilePath(S(FContext.ProjectFilePath()));
    if (!FileExists(listFile))
        return;
    TStringList sdks;
    try {
        sdks = LoadEnabledSDKS(listFile);
    } catch (const EVeltoError&) {
        // A damaged list checks nothing; saving writes a sound one again.
        return;
    }
    for (const std::string& sdk : sdks) {
        QTreeWidgetItem* item = FindListViewItem(lvNeedUseSDKs, Q(sdk));
        if (!item) {
            item = new QTreeWidgetItem(lvNeedUseSDKs, {Q(sdk)});
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        }
        item->setCheckState(0, Qt::Checked);
    }
}

void TBatchSDKTab::Button1Click() {
    SyncEnabledSDKS();
}

void TBatchSDKTab::Button7Click() {
    if (!FContext.CheckProjectFileIsExist())
        return;
    // Captions are saved in list order, appended items included. With nothing checked, an empty
    // list is saved.
    TStringList checked;
    for (int i = 0; i < lvNeedUseSDKs->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = lvNeedUseSDKs->topLevelItem(i);
        if (item->checkState(0) == Qt::Checked)
            checked.push_back(S(item->text(0)));
    }
    SaveEnabledSDKS(S(FContext.ProjectFilePath()), checked);
}

void TBatchSDKTab::btnBatchProcessSDKsClick() {
    const std::string project = S(FContext.ProjectFilePath());
    const std::string listFile =
        ExtractFilePath(project) + ExtractFileNameNoExt(project) + ".VeltoSDKConfig";
    const TBusyCursor busy;
    // Each bundle's aars are unpacked in its folder.
    std::vector<std::string> bundleDirs;
    try {
        // Each entry is joined straight onto the project's folder: with a project in C:/app/,
        // GlideSDK gives C:/app/GlideSDK.
        for (const std::string& sdk : LoadEnabledSDKS(listFile))
            bundleDirs.push_back(ExtractFilePath(project) + sdk);
    } catch (const EVeltoError&) {
        // The run itself reports a missing or damaged list.
    }
    // Built before the run and destroyed when the method returns, so it spans the whole batch.
    const TDoneLine done(FContext, "btnBatchProcessSDKs", FContext.ProjectWatchFiles(), bundleDirs);
    // The engine works through the bundles in one call; its messages keep the dialog alive.
    TRunProgress progress(FContext, 0);
    progress.Step(Q(FContext.ButtonCaption("btnBatchProcessSDKs")));
    // A bundle that fails is named in a message box by ProcessEnabledSDKS itself and stops the
    // remaining bundles.
    ProcessEnabledSDKS(project, listFile);
}

} // namespace velto
