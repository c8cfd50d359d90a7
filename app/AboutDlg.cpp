/*
 * Runs the about box from its dialog template, leaving message handling and data exchange to
 * CDialog.
 */
#include "app/AboutDlg.h"

#include "app/Resource.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX)
{
}

const AFX_MSGMAP* CAboutDlg::GetMessageMap() const
{
    static const AFX_MSGMAP map{CDialog::GetMessageMap(), nullptr, 0};
    return &map;
}

void CAboutDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
}
