// Private to the desktop part of the layer: how window records and widgets
// meet.
#pragma once

#include "platform/core/GdiObjects.h"
#include "platform/core/WindowRecords.h"
#include "platform/ui/Resources.h"

#include <QFont>
#include <QImage>
#include <QWidget>

void BindWidget(HWND hWnd, QWidget* pWidget);
// Keeps the record's rectangle (and a surface, when the window has one) at
// the widget's size.
void SyncRecordGeometry(HWND hWnd, const QWidget* pWidget, bool bSurface);
// The window's retained surface, top row first, for painting.
QImage SurfaceImage(HWND hWnd);
QFont DialogFont(const DialogTemplate& tmpl);
// Dialog units to pixels for this font, as the original dialog manager does.
struct DialogUnits {
    int baseX;
    int baseY;
    int X(int dlu) const { return (dlu * baseX + 2) / 4; }
    int Y(int dlu) const { return (dlu * baseY + 4) / 8; }
};
DialogUnits DialogUnitsFor(const QFont& font);
QPixmap IconPixmap(HICON hIcon, int nSize);
void EnsureWindowClasses();

// The theme icon named by AfxSetDesktopIdentity; empty when none was.
QString AfxThemeIconName();

// Qt's own texts (file dialogs, standard buttons, context menus) in the
// language AfxSetLanguage chose, once the application exists.
void LoadToolkitTranslations();
