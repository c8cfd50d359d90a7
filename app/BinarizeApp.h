// The application object: runs the main dialog and ends with it.
#pragma once

#include "platform/ui/CWinApp.h"

class CBinarizeApp : public CWinApp {
public:
    CBinarizeApp();
    BOOL InitInstance() override;
    const AFX_MSGMAP* GetMessageMap() const override;
};

extern CBinarizeApp theApp;
