// The main dialog: the file queue, the options, the preview, and the
// handlers that drive them.
#pragma once

#include "controls/CPreviewButton.h"
#include "image/CImage.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CommonControls.h"

class CBinarizeDlg : public CDialog {
public:
    explicit CBinarizeDlg(CWnd* pParent = nullptr);
    ~CBinarizeDlg() override;

    const AFX_MSGMAP* GetMessageMap() const override;

    // Dialog data
    CListCtrl m_listFiles;
    CSliderCtrl m_sliderThreshold;
    CPreviewButton m_preview;
    CString m_strThreshold;
    BOOL m_bRotate;
    BOOL m_bMedian;

    // The workflow's state
    HICON m_hIcon;
    // The current file as placed in the white 256 x 256 working picture:
    // everything the preview and the save need of it, so that a large photo
    // is never held whole.
    CImage m_imgSource;
    CImage m_imgWork;
    BOOL m_bLoaded;

    void UpdatePreview();
    int LoadCurrentFile();
    void ShowError(CString strMessage, CString strDetail, UINT nType);

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnReleasedCaptureThreshold(NMHDR* pNMHDR, LRESULT* pResult);
    void OnDropFiles(HDROP hDropInfo);
    void OnClickRotate();
    void OnClickMedian();
};
