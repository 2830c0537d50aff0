#pragma once

#include <string>
#include <vector>

#include "common/lang.h"
#include "common/platform/message_box.h"
#include "deployment/config_model.h"

namespace velto::test {

// For the lifetime of the object: English texts, and every message box and every message of
// the engine's channel recorded instead of shown. Everything is put back afterwards.
class TMessageRecorder {
public:
    explicit TMessageRecorder(TLangKind ALanguage = lkEN) : FSavedLang(LangKind) {
        LangKind = ALanguage;
        FSavedBox = SetMessageBoxHandler([this](const std::string& AText) { Boxes.push_back(AText); });
        OnDeployConfigLog = [this](TObject*, const std::string& AText) { Channel.push_back(AText); };
    }
    ~TMessageRecorder() {
        OnDeployConfigLog = nullptr;
        SetMessageBoxHandler(FSavedBox);
        LangKind = FSavedLang;
    }
    TMessageRecorder(const TMessageRecorder&) = delete;
    TMessageRecorder& operator=(const TMessageRecorder&) = delete;

    std::vector<std::string> Boxes;
    std::vector<std::string> Channel;

private:
    TLangKind FSavedLang;
    TMessageBoxHandler FSavedBox;
};

} // namespace velto::test
