// Device contexts of windows, icons and system metrics.
#pragma once

#include "platform/ui/CDC.h"
#include "platform/ui/CWnd.h"

constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;

int GetSystemMetrics(int nIndex);

// The device context for painting a window, for the life of the object.
class CPaintDC : public CDC {
public:
    explicit CPaintDC(CWnd* pWnd);
    ~CPaintDC() override;

private:
    HWND m_hWnd;
};
