#pragma once

#include <functional>
#include <string>

namespace velto {

// The engine never talks to a GUI itself. A modal message goes through this one process-wide
// handler: the desktop program installs a QMessageBox, the console program prints to standard
// error and goes on, tests record.
using TMessageBoxHandler = std::function<void(const std::string& AText)>;

// Installs AHandler and returns the previous one. An empty handler restores the default, which
// writes the text as one line on standard error.
TMessageBoxHandler SetMessageBoxHandler(TMessageBoxHandler AHandler);

// Shows AText through the current handler; returns once the user has dismissed it.
void ShowMessageBox(const std::string& AText);

} // namespace velto
