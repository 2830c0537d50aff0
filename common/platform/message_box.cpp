/*
 * Keeps the process-wide handler in a function-local static that starts as a default printing one
 * flushed line on standard error; Set swaps it, Show calls a copy.
 */
#include "common/platform/message_box.h"

#include <cstdio>

namespace velto {

namespace {

void DefaultMessageBox(const std::string& AText) {
    std::fprintf(stderr, "%s\n", AText.c_str());
    std::fflush(stderr);
}

TMessageBoxHandler& Handler() {
    static TMessageBoxHandler handler = DefaultMessageBox;
    return handler;
}

} // namespace

TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler AHandler) {
    TMessageBoxHandler previous = std::move(Handler());
    // Empty falls back to the default, so ShowMessageBox never calls an empty function.
    Handler() = AHandler ? std::move(AHandler) : TMessageBoxHandler(DefaultMessageBox);
    return previous;
}

void ShowMessageBox(const std::string& AText) {
    // Copy first: a handler may install another handler while it runs.
    TMessageBoxHandler handler = Handler();
    handler(AText);
}

} // namespace velto
