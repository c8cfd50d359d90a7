#include "app/BinarizeDlg.h"

#include "app/AboutDlg.h"
#include "app/BinarizeApp.h"
#include "app/Messages.h"
#include "app/Resource.h"
#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "imagefile/BmpFile.h"
#include "imagefile/FileNames.h"
#include "imagefile/JpegFile.h"
#include "platform/core/Kernel.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"

#include <cstring>
#include <vector>

CBinarizeDlg::CBinarizeDlg(CWnd* pParent)
    : CDialog(IDD_NIMARU_DIALOG, pParent),
      m_bRotate(FALSE),
      m_bMedian(FALSE),
      m_bLoaded(FALSE)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CBinarizeDlg::~CBinarizeDlg() = default;

const AFX_MSGMAP* CBinarizeDlg::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY entries[] = {
        OnMessage(WM_SYSCOMMAND, &CBinarizeDlg::OnSysCommand),
        OnMessage(WM_PAINT, &CBinarizeDlg::OnPaint),
        OnMessage(WM_QUERYDRAGICON, &CBinarizeDlg::OnQueryDragIcon),
        OnNotify(NM_RELEASEDCAPTURE, IDC_SLIDER_THRESHOLD, &CBinarizeDlg::OnReleasedCaptureThreshold),
        OnMessage(WM_DROPFILES, &CBinarizeDlg::OnDropFiles),
        OnCommand(BN_CLICKED, IDC_CHECK_ROTATE, &CBinarizeDlg::OnClickRotate),
        OnCommand(BN_CLICKED, IDC_CHECK_MEDIAN, &CBinarizeDlg::OnClickMedian),
    };
    static const AFX_MSGMAP map = MakeMessageMap(CDialog::GetMessageMap(), entries);
    return &map;
}

void CBinarizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST_FILES, m_listFiles);
    DDX_Control(pDX, IDC_SLIDER_THRESHOLD, m_sliderThreshold);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Text(pDX, IDC_STATIC_THRESHOLD, m_strThreshold);
    DDX_Check(pDX, IDC_CHECK_ROTATE, m_bRotate);
    DDX_Check(pDX, IDC_CHECK_MEDIAN, m_bMedian);
}

BOOL CBinarizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    m_sliderThreshold.SetRange(0, 255, FALSE);
    m_sliderThreshold.SetPos(kDefaultThreshold);
    m_strThreshold.Format("%d", m_sliderThreshold.GetPos());
    UpdateData(FALSE);

    m_listFiles.InsertColumn(0, AfxTranslate("ファイル名"), LVCFMT_LEFT, 500, -1);
    return TRUE;
}

void CBinarizeDlg::OnSysCommand(UINT nID, LPARAM)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else {
        Default();
    }
}

void CBinarizeDlg::OnPaint()
{
    if (!IsIconic()) {
        Default();
        return;
    }
    CPaintDC dc(this);
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int cxIcon = GetSystemMetrics(SM_CXICON);
    const int cyIcon = GetSystemMetrics(SM_CYICON);
    RECT rect;
    GetClientRect(&rect);
    const int x = (rect.right - rect.left - cxIcon + 1) / 2;
    const int y = (rect.bottom - rect.top - cyIcon + 1) / 2;
    dc.DrawIcon(x, y, m_hIcon);
}

HCURSOR CBinarizeDlg::OnQueryDragIcon()
{
    return reinterpret_cast<HCURSOR>(m_hIcon);
}

void CBinarizeDlg::OnReleasedCaptureThreshold(NMHDR*, LRESULT* pResult)
{
    UpdateData(TRUE);
    m_strThreshold.Format("%d", m_sliderThreshold.GetPos());
    UpdateData(FALSE);
    UpdatePreview();
    *pResult = 0;
}

void CBinarizeDlg::OnClickRotate()
{
    UpdatePreview();
}

void CBinarizeDlg::OnClickMedian()
{
    UpdatePreview();
}

void CBinarizeDlg::UpdatePreview()
{
    if (!m_bLoaded) {
        if (MakePreviewImage(nullptr, 0, FALSE, FALSE, &m_imgWork) == 0)
            m_preview.SetImage(&m_imgWork, FALSE);
        return;
    }
    UpdateData(TRUE);
    const int nThreshold = m_sliderThreshold.GetPos();
    if (m_imgWork.Copy(m_imgSource) != 0 || BinarizeWorkImage(&m_imgWork, nThreshold, m_bMedian, m_bRotate) != 0)
        return;
    m_preview.SetImage(&m_imgWork, FALSE);
}

void CBinarizeDlg::OnDropFiles(HDROP hDropInfo)
{
    const UINT nFiles = DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < nFiles; ++i) {
        // Sized to the path: a path cut to a fixed buffer would name another file.
        std::vector<char> path(DragQueryFileA(hDropInfo, i, nullptr, 0) + 1);
        DragQueryFileA(hDropInfo, i, path.data(), static_cast<UINT>(path.size()));
        const CString strPath = path.data();
        if (theApp.TakesDroppedFile(strPath.str()))
            m_listFiles.InsertItem(static_cast<int>(i), strPath);
    }
    DragFinish(hDropInfo);
    LoadCurrentFile();
    Default();
}

int CBinarizeDlg::LoadCurrentFile()
{
    m_bLoaded = FALSE;
    if (m_listFiles.GetItemCount() == 0) {
        UpdatePreview();
        return 0;
    }
    // The reader follows what the file holds, else its ending; it gets the path as listed, since
    // file names are case-sensitive here.
    const CString strPath = m_listFiles.GetItemText(0, 0);
    const FileFormat* format = ResolveInputFormat(strPath, FormatRole::Dialog).format;
    const ImageFileKind kind = format ? format->kind : ImageFileKindOf(strPath);
    if (kind == ImageFileKind::Jpeg) {
        // Placed while it is decoded, as the converter places it: the same
        // bytes as reading it whole and placing it.
        CStreamPlacer placer(&m_imgSource);
        if (StreamJpegFile(strPath, &placer) != 0 || !m_imgSource.IsCreated()) {
            ShowError("JPEGファイルが読めねえぞゴルァ！", "JPEGファイルが破壊されているか、対応していない形式です。",
                      MB_ICONHAND);
            return -1;
        }
    } else if (kind == ImageFileKind::Bmp) {
        CImage whole;
        if (LoadBmpFile(&whole, strPath) != 0 || PlaceSourceImage(whole, &m_imgSource) != 0) {
            ShowError("BMPファイルが読めねえぞゴルァ！",
                      "ロード可能なBMPファイルは、8ビット(256色)、24ビット(フルカラー)のみです。", MB_ICONHAND);
            return -1;
        }
    }
    m_bLoaded = TRUE;
    UpdatePreview();
    return 0;
}

void CBinarizeDlg::OnOK()
{
    if (m_bLoaded) {
        const CString strPath = m_listFiles.GetItemText(0, 0);
        const CString strOutput = DefaultOutputPath(strPath);
        CFileException error;
        if (SaveMonoBmpFile(&m_imgWork, strOutput, &error) != 0) {
            // The Japanese box keeps its joke about a full disk; the English
            // one says which file and the system's reason.
            CString strDetail = "ディスクがいっぱいじゃないですか？　デスクトップは64Mまでですよ。";
            if (std::strcmp(AfxGetLanguage(), "en") == 0)
                strDetail.Format(AfxTranslate("%s could not be saved: %s"), static_cast<LPCSTR>(strOutput),
                                 static_cast<LPCSTR>(error.GetReason()));
            ShowError("ファイルの保存に失敗したぞゴルァ！", strDetail, MB_ICONHAND);
        }
    }
    m_listFiles.DeleteItem(0);
    LoadCurrentFile();
}

void CBinarizeDlg::ShowError(CString strMessage, CString strDetail, UINT nType)
{
    CString strText;
    strText.Format(AfxTranslate(kErrorTemplate), AfxTranslate(strDetail), AfxTranslate(strMessage));
    MessageBox(strText, AfxTranslate("エラー"), nType);
}

void CBinarizeDlg::OnCancel()
{
    if (GetTickCount() % 10 == 0)
        MessageBox(AfxTranslate(kFarewell), nullptr, MB_OK);
    CDialog::OnCancel();
}
