#pragma once

#include "core/startup.h"

#include <functional>
#include <string>

class MainWindow;

// The start-up steps of the program with windows: the real store, the token check with its
// dialog, the main window's tabs and pump. The worker and the dialog are passed in so that a
// test can watch them.
StartUpSteps windowedStartUpSteps(MainWindow& window, std::function<std::string()> askForToken,
                                  std::function<void()> startWorker);
