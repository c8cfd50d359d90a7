// The objects behind the layer's handles. Only the platform layer includes this.
#pragma once

#include "platform/core/WinTypes.h"

#include <string>

enum class GdiKind { Bitmap, Brush, Font };

struct HGDIOBJ__ {
    explicit HGDIOBJ__(GdiKind k) : kind(k) {}
    virtual ~HGDIOBJ__() = default;
    GdiKind kind;
    bool stock = false;
    int selectedIn = 0;  // device contexts that hold it selected
};

// Pixel memory in the layout of a bottom-up 24-bit device-independent bitmap.
struct GdiBitmap : HGDIOBJ__ {
    GdiBitmap() : HGDIOBJ__(GdiKind::Bitmap) {}
    ~GdiBitmap() override;
    int width = 0;
    int height = 0;
    int stride = 0;
    BYTE* bits = nullptr;  // bottom row first; freed with the object when owned
    bool ownsBits = true;
    size_t mappedBytes = 0;  // non-zero: the bits are a memory mapping of this size

    BYTE* Row(int y) const { return bits + static_cast<std::ptrdiff_t>(stride) * (height - 1 - y); }
};

struct GdiBrush : HGDIOBJ__ {
    explicit GdiBrush(COLORREF c, bool bHollow = false) : HGDIOBJ__(GdiKind::Brush), color(c), hollow(bHollow) {}
    COLORREF color;
    bool hollow;
};

// A font is only a description here; the desktop part of the layer renders it.
struct GdiFont : HGDIOBJ__ {
    GdiFont() : HGDIOBJ__(GdiKind::Font) {}
    std::string faceName;
    LONG height = 0;
    LONG weight = 400;
    BOOL italic = FALSE;
    BOOL underline = FALSE;
};

enum class DcKind { Memory, Window, Screen };

struct HDC__ {
    DcKind kind = DcKind::Memory;
    HWND hwnd = nullptr;
    GdiBitmap* bitmap = nullptr;  // memory: the selected bitmap; window: the window's surface
    HGDIOBJ font = nullptr;
    HGDIOBJ brush = nullptr;
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = 2;       // OPAQUE
    int stretchMode = 1;  // BLACKONWHITE
};

// Whether a handle names a live object of the layer, so that a stale or foreign
// handle is refused with FALSE as the original services do, instead of crashing.
bool IsLiveGdiObject(HGDIOBJ h);
bool IsLiveDC(HDC h);
void RegisterDC(HDC h);
// Makes a new object known to the layer, so its handle is accepted.
HGDIOBJ TrackGdiObject(HGDIOBJ__* p);
GdiBitmap* StockBitmap();
GdiFont* StockFont();

// Every device context starts with the stock font and the white brush selected.
void InitDCDefaults(HDC hdc);
