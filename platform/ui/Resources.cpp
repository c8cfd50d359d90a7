/*
 * Holds the program's resource table and its message catalogue. The find functions search the
 * table by number, and texts are translated separately through AfxTranslate, so a found string is
 * still as written.
 */
#include "platform/ui/Resources.h"

#include "QtWindows.h"
#include "platform/core/Language.h"

const COLORREF kIconPalette[16] = {
    RGB(0, 0, 0),     RGB(128, 0, 0),     RGB(0, 128, 0),     RGB(128, 128, 0),   RGB(0, 0, 128), RGB(128, 0, 128),
    RGB(0, 128, 128), RGB(192, 192, 192), RGB(128, 128, 128), RGB(255, 0, 0),     RGB(0, 255, 0), RGB(255, 255, 0),
    RGB(0, 0, 255),   RGB(255, 0, 255),   RGB(0, 255, 255),   RGB(255, 255, 255),
};

namespace {
// Borrowed, not copied: the table must stay alive as long as anything looks in it.
const ResourceTable* g_table = nullptr;
}

void AfxSetResourceTable(const ResourceTable* pTable)
{
    g_table = pTable;
}

const DialogTemplate* AfxFindDialogTemplate(UINT nID)
{
    // Without a table the loop never runs and the result is null; of two entries with the same
    // number, the first wins.
    for (size_t i = 0; g_table && i < g_table->dialogCount; ++i)
        if (g_table->dialogs[i].id == nID)
            return &g_table->dialogs[i];
    return nullptr;
}

LPCSTR AfxFindString(UINT nID)
{
    for (size_t i = 0; g_table && i < g_table->stringCount; ++i)
        if (g_table->strings[i].id == nID)
            return g_table->strings[i].text;
    return nullptr;
}

const IconResource* AfxFindIcon(UINT nID)
{
    for (size_t i = 0; g_table && i < g_table->iconCount; ++i)
        if (g_table->icons[i].id == nID)
            return &g_table->icons[i];
    return nullptr;
}

namespace {

CMessageCatalog& Catalog()
{
    // Built at first use, so a text can be translated before any language is set.
    static CMessageCatalog catalog;
    return catalog;
}

}  // namespace

void AfxSetLanguage(const char* lpszLanguage)
{
    Catalog().Open("nimaru", LocaleDirectory(), lpszLanguage ? lpszLanguage : "");
    // Comes after Open, because it reads the new language back through AfxGetLanguage.
    LoadToolkitTranslations();
}

LPCSTR AfxGetLanguage()
{
    return Catalog().Language().c_str();
}

LPCSTR AfxTranslate(LPCSTR lpszText)
{
    return Catalog().Translate(lpszText);
}
