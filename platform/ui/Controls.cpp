/*
 * Carries out the calls on buttons, lists, sliders and drop-down lists directly on the Qt widget
 * behind the handle. Each list, slider or drop-down call finds its widget anew from m_hWnd and
 * casts it to the expected type; with no such widget it does nothing or returns -1, 0, FALSE or
 * empty text. The widgets are the only store: a list item's original bytes and its owner's number
 * live in data roles of the Qt item. CButton differs, as it only receives the drawing request that
 * its parent passes back.
 */
#include "platform/ui/CButton.h"
#include "platform/ui/CommonControls.h"
#include "platform/ui/QtAccess.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QSlider>
#include <QTreeWidget>

const AFX_MSGMAP* CButton::GetMessageMap() const
{
    static const AFX_MSGMAP map{CWnd::GetMessageMap(), nullptr, 0};
    return &map;
}

// Draws nothing by default; an owner-drawn button overrides it.
void CButton::DrawItem(LPDRAWITEMSTRUCT)
{
}

BOOL CButton::OnChildNotify(UINT message, WPARAM, LPARAM lParam, LRESULT* pResult)
{
    if (message != WM_DRAWITEM)
        return FALSE;
    // TRUE tells the parent's OnWndMsg that the drawing is done, so it does not search its own
    // message map.
    DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
    *pResult = TRUE;
    return TRUE;
}

namespace {

QTreeWidget* ListOf(HWND hWnd)
{
    return qobject_cast<QTreeWidget*>(AfxWidgetOf(hWnd));
}

QSlider* SliderOf(HWND hWnd)
{
    return qobject_cast<QSlider*>(AfxWidgetOf(hWnd));
}

}  // namespace

// The column's format (alignment) and subitem are ignored: heading and width only.
int CListCtrl::InsertColumn(int nCol, LPCSTR lpszColumnHeading, int, int nWidth, int)
{
    QTreeWidget* list = ListOf(m_hWnd);
    if (!list || nCol < 0)
        return -1;
    // A position past the end is pulled back: 9 with two columns gives 2, a new last column.
    const int index = std::min(nCol, list->columnCount());
    QStringList headings;
    // The headings are read out, extended and set again as a whole. Only headings shift: texts of
    // existing items keep their column numbers, so columns belong before items.
    for (int i = 0; i < list->columnCount(); ++i)
        headings << list->headerItem()->text(i);
    headings.insert(index, QString::fromUtf8(lpszColumnHeading ? lpszColumnHeading : ""));
    list->setColumnCount(static_cast<int>(headings.size()));
    list->setHeaderLabels(headings);
    if (nWidth >= 0)
        list->header()->resizeSection(index, nWidth);
    return index;
}

CString CListCtrl::GetColumnHeading(int nCol) const
{
    QTreeWidget* list = ListOf(m_hWnd);
    if (!list || nCol < 0 || nCol >= list->columnCount())
        return CString();
    return list->headerItem()->text(nCol).toUtf8().toStdString();
}

int CListCtrl::InsertItem(int nItem, LPCSTR lpszItem)
{
    QTreeWidget* list = ListOf(m_hWnd);
    if (!list || nItem < 0)
        return -1;
    const int index = std::min(nItem, list->topLevelItemCount());
    // The text is shown as UTF-8 (a byte that is none shows as a replacement
    // character) but kept as given: a file name in another encoding must
    // come back byte for byte.
    const QByteArray bytes(lpszItem ? lpszItem : "");
    // The list owns the item once it is inserted.
    auto* item = new QTreeWidgetItem(QStringList{QString::fromUtf8(bytes)});
    item->setData(0, Qt::UserRole, bytes);
    list->insertTopLevelItem(index, item);
    return index;
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const
{
    QTreeWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->topLevelItem(nItem) : nullptr;
    if (!item)
        return CString();
    // Only column 0 gets stored bytes from InsertItem; other columns fall back to the shown text.
    const QVariant bytes = item->data(nSubItem, Qt::UserRole);
    if (bytes.isValid())
        return CString(bytes.toByteArray().toStdString().c_str());
    return CString(item->text(nSubItem).toUtf8().toStdString());
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData)
{
    QTreeWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->topLevelItem(nItem) : nullptr;
    if (!item)
        return FALSE;
    // One role above the one that holds the text's bytes, so that neither overwrites the other.
    item->setData(0, Qt::UserRole + 1, QVariant::fromValue<qulonglong>(dwData));
    return TRUE;
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const
{
    QTreeWidget* list = ListOf(m_hWnd);
    QTreeWidgetItem* item = list ? list->topLevelItem(nItem) : nullptr;
    // An item whose number was never set yields an invalid QVariant, which converts to 0.
    return item ? static_cast<DWORD_PTR>(item->data(0, Qt::UserRole + 1).toULongLong()) : 0;
}

int CListCtrl::GetItemCount() const
{
    QTreeWidget* list = ListOf(m_hWnd);
    return list ? list->topLevelItemCount() : 0;
}

int CListCtrl::GetNextItem(int nItem, int nFlags) const
{
    const QTreeWidget* list = ListOf(m_hWnd);
    if (!list)
        return -1;
    // With items 1 and 4 selected, -1 gives 1, 1 gives 4 and 4 gives -1. Without LVNI_SELECTED the
    // next item counts, selected or not.
    for (int i = std::max(nItem + 1, 0); i < list->topLevelItemCount(); ++i)
        if (!(nFlags & LVNI_SELECTED) || list->topLevelItem(i)->isSelected())
            return i;
    return -1;
}

BOOL CListCtrl::DeleteItem(int nItem)
{
    QTreeWidget* list = ListOf(m_hWnd);
    if (!list || nItem < 0 || nItem >= list->topLevelItemCount())
        return FALSE;
    // takeTopLevelItem hands the item over without freeing it, hence the delete. Later items move
    // up by one, so a loop that deletes several must go backwards or search again from the start.
    delete list->takeTopLevelItem(nItem);
    return TRUE;
}

void CSliderCtrl::SetRange(int nMin, int nMax, BOOL bRedraw)
{
    if (QSlider* slider = SliderOf(m_hWnd)) {
        // Qt moves a value that falls outside the new range, and that change reaches the dialog as
        // WM_HSCROLL.
        slider->setRange(nMin, nMax);
        if (bRedraw)
            slider->update();
    }
}

int CSliderCtrl::GetPos() const
{
    QSlider* slider = SliderOf(m_hWnd);
    return slider ? slider->value() : 0;
}

void CSliderCtrl::SetPos(int nPos)
{
    // The value is held within the range. A real change sends WM_HSCROLL before this returns;
    // setting the same value again sends nothing.
    if (QSlider* slider = SliderOf(m_hWnd))
        slider->setValue(nPos);
}

namespace {

QComboBox* ComboOf(HWND hWnd)
{
    return qobject_cast<QComboBox*>(AfxWidgetOf(hWnd));
}

}  // namespace

int CComboBox::AddString(LPCSTR lpszString)
{
    QComboBox* combo = ComboOf(m_hWnd);
    if (!combo)
        return -1;
    // Qt chooses the first entry added to an empty list by itself; SetCurSel(-1) undoes that.
    combo->addItem(QString::fromUtf8(lpszString ? lpszString : ""));
    return combo->count() - 1;
}

void CComboBox::ResetContent()
{
    if (QComboBox* combo = ComboOf(m_hWnd))
        combo->clear();
}

int CComboBox::GetCount() const
{
    QComboBox* combo = ComboOf(m_hWnd);
    return combo ? combo->count() : 0;
}

int CComboBox::GetCurSel() const
{
    QComboBox* combo = ComboOf(m_hWnd);
    return combo ? combo->currentIndex() : -1;
}

int CComboBox::SetCurSel(int nSelect)
{
    QComboBox* combo = ComboOf(m_hWnd);
    // -1 is allowed and clears the choice, so a result of -1 does not tell that case from a
    // failure.
    if (!combo || nSelect < -1 || nSelect >= combo->count())
        return -1;
    combo->setCurrentIndex(nSelect);
    return nSelect;
}
