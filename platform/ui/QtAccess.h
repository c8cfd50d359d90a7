// The Qt side of a window, for tests that drive widgets with real events and
// grab what they show. Program code never includes this.
#pragma once

#include "platform/core/WinTypes.h"

class QWidget;
class QImage;

QWidget* AfxWidgetOf(HWND hWnd);
HWND AfxHwndOf(const QWidget* pWidget);

// Makes the Qt application object if there is none (the tests' main calls
// this); the dialog font substitution is set up here too.
void AfxStartDesktop(int& argc, char** argv);
// Handles every event waiting in the queue (paints, posted calls).
void AfxProcessPendingMessages();
// Waits until an event arrives (a message posted from another thread, say)
// and handles what is waiting then.
void AfxWaitForMessages();
