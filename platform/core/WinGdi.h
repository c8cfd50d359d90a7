// Bitmap sections, memory device contexts and the software copies between them.
#pragma once

#include "platform/core/WinTypes.h"

constexpr UINT DIB_RGB_COLORS = 0;

// A 24-bit bottom-up section; its memory arrives zeroed.
HBITMAP CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits, HANDLE hSection, DWORD offset);
HDC CreateCompatibleDC(HDC hdc);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ h);
BOOL DeleteObject(HGDIOBJ ho);
BOOL DeleteDC(HDC hdc);

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Copies between the bitmaps of two device contexts, clipped to both; only
// SRCCOPY. A window's device context draws on the window's retained surface.
BOOL BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
// Nearest-neighbour stretching (every mode behaves as COLORONCOLOR); a
// negative width or height on one side mirrors.
BOOL StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc, int ySrc, int wSrc,
                int hSrc, DWORD rop);
// The previous mode, or 0 on failure.
int SetStretchBltMode(HDC hdc, int mode);
int GetStretchBltMode(HDC hdc);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;
constexpr DWORD DEFAULT_CHARSET = 1;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

COLORREF SetBkColor(HDC hdc, COLORREF color);
COLORREF SetTextColor(HDC hdc, COLORREF color);
int SetBkMode(HDC hdc, int mode);
HGDIOBJ GetCurrentObject(HDC hdc, UINT type);
constexpr UINT OBJ_FONT = 6;

// A font description; the desktop part of the layer measures and draws it.
// A negative height is the characters' height in pixels, a positive one the
// cell's (ascent and descent).
HFONT CreateFont(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight, DWORD bItalic,
                 DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet, DWORD iOutPrecision, DWORD iClipPrecision,
                 DWORD iQuality, DWORD iPitchAndFamily, LPCSTR pszFaceName);
