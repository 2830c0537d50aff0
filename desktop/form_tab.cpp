/*
 * Keeps the pairs registered by BindMemo, each a memo and a pointer to a TStringList member of
 * TProjectConfig. NewConfig, LoadConfig and SaveConfig replay those pairs, so a subclass binds its
 * memos once and overrides only for its other controls, calling the base first.
 */
#include "desktop/form_tab.h"

#include <QPlainTextEdit>

#include "deployment/deployment.h"
#include "desktop/form_text.h"
#include "desktop/window_context.h"

namespace velto {

TFormTab::TFormTab(TWindowContext& AContext, const char* AName) : FContext(AContext) {
    setObjectName(QString::fromLatin1(AName));
}

void TFormTab::NewConfig() {
    for (const auto& [memo, list] : FMemos)
        memo->clear();
}

void TFormTab::LoadConfig(const TProjectConfig& AConfig) {
    for (const auto& [memo, list] : FMemos)
        SetMemoLines(memo, AConfig.*list);
}

void TFormTab::SaveConfig(TProjectConfig& AConfig) const {
    for (const auto& [memo, list] : FMemos)
        AConfig.*list = MemoToList(memo);
}

void TFormTab::BindMemo(QPlainTextEdit* AMemo, TStringList TProjectConfig::*AList) {
    FMemos.emplace_back(AMemo, AList);
}

// Only the pair whose memo is AMemo is written. An unbound memo leaves the configuration
// untouched, but the configuration is still returned.
TProjectConfig& TFormTab::CollectMemo(const QPlainTextEdit* AMemo) const {
    TProjectConfig& config = FContext.ProjectConfig();
    for (const auto& [memo, list] : FMemos)
        if (memo == AMemo)
            config.*list = MemoToList(memo);
    return config;
}

} // namespace velto
