#pragma once

#include <QWidget>
#include <utility>
#include <vector>

#include "common/lang.h"

class QPlainTextEdit;

namespace velto {

class TProjectConfig;
class TWindowContext;

// One tab page of the window. A tab that edits part of the configuration shows it from
// LoadConfig and hands it back in SaveConfig; lists edited in a memo only need BindMemo.
class TFormTab : public QWidget {
    Q_OBJECT
public:
    // AName: the page's objectName, which also names its caption.
    TFormTab(TWindowContext& AContext, const char* AName);

    // Empties what a new configuration starts without.
    virtual void NewConfig();
    virtual void LoadConfig(const TProjectConfig& AConfig);
    virtual void SaveConfig(TProjectConfig& AConfig) const;

protected:
    // AMemo shows the configuration's AList, one entry a line.
    void BindMemo(QPlainTextEdit* AMemo, TStringList TProjectConfig::*AList);
    // The memo's lines into the window's configuration, which is returned for the command.
    TProjectConfig& CollectMemo(const QPlainTextEdit* AMemo) const;

    TWindowContext& FContext;

private:
    std::vector<std::pair<QPlainTextEdit*, TStringList TProjectConfig::*>> FMemos;
};

} // namespace velto
