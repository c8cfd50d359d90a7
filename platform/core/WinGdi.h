// Bitmap sections, memory device contexts and the software copies between them.
#pragma once

#include "platform/core/WinTypes.h"

constexpr UINT DIB_RGB_COLORS = 0;

HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection,
                         DWORD offset);
HDC CreateCompatibleDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
BOOL DeleteDC(HDC hdc);
