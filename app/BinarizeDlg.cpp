#include "app/BinarizeDlg.h"

#include "app/AboutDlg.h"
#include "app/BinarizeApp.h"
#include "app/Messages.h"
#include "app/Resource.h"
#include "binarize/BinarizePipeline.h"
#include "binarize/StreamPlacer.h"
#include "imagefile/BmpFile.h"
#include "imagefile/FileNames.h"
#include "imagefile/FolderWalk.h"
#include "imagefile/Formats.h"
#include "imagefile/InputRule.h"
#include "imagefile/MonoFile.h"
#include "imagefile/Refusals.h"
#include "platform/core/CReplacingFile.h"
#include "platform/core/Kernel.h"
#include "platform/ui/CDC.h"
#include "platform/ui/CMenu.h"
#include "platform/ui/CPaintDC.h"
#include "platform/ui/CWinApp.h"
#include "platform/ui/DragDrop.h"
#include "platform/ui/FileDialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "util/PathUtil.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace {

// The tone choice's entries, in order.
const char* const kToneChoices[] = {
    "固定の閾値",
    "自動（大津の方法）",
    "紙からの相対（明るさむら）",
    "Sauvola法（明るさむら）",
    "誤差拡散（Floyd–Steinberg）",
    "誤差拡散（Atkinson）",
};
// The last entry, only where the dialog makes a display's output: a pattern
// that stays still from frame to frame.
const char* const kBayerChoice = "規則的ディザ（Bayer）";
constexpr int kBayerIndex = static_cast<int>(std::size(kToneChoices));

int DitherChoice(DitherMethod method)
{
    switch (method) {
    case DitherMethod::Atkinson:
        return 5;
    case DitherMethod::Bayer:
        return kBayerIndex;
    case DitherMethod::None:
    case DitherMethod::FloydSteinberg:
        break;
    }
    return 4;
}

int ChoiceOfTone(const Tone& tone)
{
    return std::visit(ToneCases{[](const FixedThreshold&) { return 0; }, [](const AutoThreshold&) { return 1; },
                                [](const PaperParams&) { return 2; }, [](const SauvolaParams&) { return 3; },
                                [](const DitherTone& dither) { return DitherChoice(dither.kernel); }},
                      tone);
}

const char* const kAddFilesMenu = "ファイルを追加(&O)...\tCtrl+O";

constexpr UINT WM_LOADENDED = WM_APP + 1;
constexpr UINT WM_PAGESCOUNTED = WM_APP + 2;

bool IsEnglish()
{
    return std::strcmp(AfxGetLanguage(), "en") == 0;
}

// Why a file could not be read, in the converter's words (written in
// English; the dialog's Japanese catalogue holds the converter's Japanese
// for them); a picture read that could not be held is out of memory.
CString ReasonOfRefusal(const FileFormat* format, const ReadReport& report)
{
    if (report.problem == ReadProblem::None)
        return AfxTranslate("メモリが足りません");
    return DescribeRefusal(format, report, AfxTranslate).c_str();
}

// The number beside the slider: the level cut at, or "-" where each pixel
// has a threshold of its own.
CString ThresholdText(int level)
{
    CString text;
    if (level >= 0)
        text.Format("%d", level);
    else
        text.Format("-");
    return text;
}

}  // namespace

CBinarizeDlg::CBinarizeDlg(CWnd* pParent)
    : CDialog(IDD_NIMARU_DIALOG, pParent),
      m_bRotate(FALSE),
      m_bMedian(FALSE),
      m_tone(FixedThreshold{}),
      m_rcPlaced{0, 0, 0, 0},
      m_bLoaded(FALSE),
      m_bLoading(FALSE),
      m_nLevelShown(-1)
{
    m_hIcon = AfxGetApp()->LoadIcon(IDR_MAINFRAME);
}

CBinarizeDlg::~CBinarizeDlg()
{
    // Every load stops at its next row; their threads end before the window.
    for (auto& [number, load] : m_loads)
        load->Abandon();
    m_loads.clear();
    for (auto& [number, counting] : m_countings)
        counting.counts->Abandon();
    for (auto& counts : m_abandonedCounts)
        counts->Abandon();
    m_countings.clear();
    m_abandonedCounts.clear();
}

const AFX_MSGMAP* CBinarizeDlg::GetMessageMap() const
{
    static const AFX_MSGMAP_ENTRY entries[] = {
        OnMessage(WM_SYSCOMMAND, &CBinarizeDlg::OnSysCommand),
        OnMessage(WM_PAINT, &CBinarizeDlg::OnPaint),
        OnMessage(WM_QUERYDRAGICON, &CBinarizeDlg::OnQueryDragIcon),
        OnMessage(WM_HSCROLL, &CBinarizeDlg::OnHScroll),
        OnCommand(CBN_SELCHANGE, IDC_COMBO_TONE, &CBinarizeDlg::OnSelChangeTone),
        OnMessage(WM_DROPFILES, &CBinarizeDlg::OnDropFiles),
        OnNotify(LVN_KEYDOWN, IDC_LIST_FILES, &CBinarizeDlg::OnListKeyDown),
        OnCommand(BN_CLICKED, IDC_CHECK_ROTATE, &CBinarizeDlg::OnClickRotate),
        OnCommand(BN_CLICKED, IDC_CHECK_MEDIAN, &CBinarizeDlg::OnClickMedian),
        OnMessage(WM_LOADENDED, &CBinarizeDlg::OnLoadEnded),
        OnMessage(WM_PAGESCOUNTED, &CBinarizeDlg::OnPagesCounted),
    };
    static const AFX_MSGMAP map = MakeMessageMap(CDialog::GetMessageMap(), entries);
    return &map;
}

void CBinarizeDlg::DoDataExchange(CDataExchange* pDX)
{
    CDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LIST_FILES, m_listFiles);
    DDX_Control(pDX, IDC_SLIDER_THRESHOLD, m_sliderThreshold);
    DDX_Control(pDX, IDC_COMBO_TONE, m_comboTone);
    DDX_Control(pDX, IDC_PREVIEW, m_preview);
    DDX_Text(pDX, IDC_STATIC_THRESHOLD, m_strThreshold);
    DDX_Check(pDX, IDC_CHECK_ROTATE, m_bRotate);
    DDX_Check(pDX, IDC_CHECK_MEDIAN, m_bMedian);
}

BOOL CBinarizeDlg::OnInitDialog()
{
    CDialog::OnInitDialog();

    if (CMenu* pSysMenu = GetSystemMenu(FALSE)) {
        // The keyboard's way to queue files; the menu is also the list's
        // context menu.
        pSysMenu->AppendMenu(MF_STRING, IDM_ADDFILES, AfxTranslate(kAddFilesMenu));
        CString strAboutMenu;
        strAboutMenu.LoadString(IDS_ABOUTBOX);
        if (!strAboutMenu.IsEmpty()) {
            pSysMenu->AppendMenu(MF_SEPARATOR);
            pSysMenu->AppendMenu(MF_STRING, IDM_ABOUTBOX, strAboutMenu);
        }
    }
    SetIcon(m_hIcon, TRUE);
    SetIcon(m_hIcon, FALSE);

    // The options set before the dialog opened are on their controls
    // before the slider's first move redraws the preview from them.
    UpdateData(FALSE);
    m_sliderThreshold.SetRange(0, 255, FALSE);
    m_sliderThreshold.SetPos(FixedLevelOf(m_tone) >= 0 ? FixedLevelOf(m_tone) : kDefaultThreshold);
    FillToneChoices();
    ShowTone();
    UpdateData(FALSE);

    m_listFiles.InsertColumn(0, AfxTranslate("ファイル名"), LVCFMT_LEFT, 500, -1);
    return TRUE;
}

void CBinarizeDlg::OnSysCommand(UINT nID, LPARAM)
{
    if ((nID & 0xFFF0) == IDM_ABOUTBOX) {
        CAboutDlg dlgAbout;
        dlgAbout.DoModal();
    } else if ((nID & 0xFFF0) == IDM_ADDFILES) {
        OnAddFiles();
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

// Every move of the slider, by mouse, keys or wheel: the number and the
// preview follow it at once, so what is saved is what is shown.
void CBinarizeDlg::OnHScroll(UINT, LPARAM lParam)
{
    if (reinterpret_cast<HWND>(lParam) != m_sliderThreshold.GetSafeHwnd())
        return;
    const int level = m_sliderThreshold.GetPos();
    // Set by the dialog itself to the tone's level, or for a tone that does
    // not cut at the slider: nothing shown changes.
    if (FixedLevelOf(m_tone) < 0 || FixedLevelOf(m_tone) == level)
        return;
    std::visit(ToneCases{[&](FixedThreshold& fixed) { fixed.level = level; }, [](AutoThreshold&) {},
                         [](PaperParams&) {}, [](SauvolaParams&) {},
                         [&](DitherTone& dither) {
                             if (dither.level)
                                 dither.level = level;
                         }},
               m_tone);
    if (m_bLoaded) {
        UpdatePreview();
    } else {
        // Nothing to preview: the pipeline waits for a file.
        UpdateData(TRUE);
        m_strThreshold.Format("%d", level);
        UpdateData(FALSE);
    }
}

void CBinarizeDlg::OnSelChangeTone()
{
    const int choice = m_comboTone.GetCurSel();
    if (choice < 0 || choice == ChoiceOfTone(m_tone))
        return;
    // A level chosen from the picture is where a tone that cuts at the
    // slider starts.
    if (FixedLevelOf(m_tone) < 0 && m_nLevelShown >= 0 && FixedLevelOf(ToneOfChoice(choice)) >= 0)
        m_sliderThreshold.SetPos(m_nLevelShown);
    m_tone = ToneOfChoice(choice);
    ShowTone();
    UpdatePreview();
}

void CBinarizeDlg::Preset(const Tone& tone, BOOL bMedian, BOOL bRotate)
{
    m_tone = tone;
    m_bMedian = bMedian;
    m_bRotate = bRotate;
    if (!m_hWnd)
        return;
    UpdateData(FALSE);
    ShowTone();
    UpdatePreview();
}

void CBinarizeDlg::FillToneChoices()
{
    m_comboTone.ResetContent();
    for (const char* choice : kToneChoices)
        m_comboTone.AddString(AfxTranslate(choice));
    if (m_display.bOn)
        m_comboTone.AddString(AfxTranslate(kBayerChoice));
    // A quarter turn keeps only a square picture's size, as the converter
    // refuses --rotate for another.
    const bool turnable = m_display.area.width == m_display.area.height;
    if (!turnable)
        m_bRotate = FALSE;
    if (CWnd* rotate = GetDlgItem(IDC_CHECK_ROTATE))
        rotate->EnableWindow(turnable);
}

void CBinarizeDlg::PresetDisplay(const DisplayOutput& display)
{
    m_display = display;
    // Frames made for another output are never joined to this one's.
    m_frames.clear();
    if (!m_hWnd)
        return;
    FillToneChoices();
    UpdateData(FALSE);
    ShowTone();
    // A picture placed for another size is placed again.
    if (auto head = m_loads.find(m_nHeadLoad); head != m_loads.end())
        head->second->Abandon();
    m_nHeadLoad = 0;
    m_loadedEarly.reset();
    LoadCurrentFile();
}

CString CBinarizeDlg::DisplayOutputPath(const CString& strInput) const
{
    return DefaultOutputPath(strInput, m_display.format);
}

OutputSettings CBinarizeDlg::DisplaySettings(const CString& strOutput) const
{
    return {.size = SIZE{m_display.area.width, m_display.area.height},
            .bytes = m_display.bytes,
            .stem = OutputStem(strOutput),
            .bInverted = m_display.bInvert};
}

int CBinarizeDlg::PreviewFactor()
{
    RECT rc{};
    m_preview.GetClientRect(&rc);
    // The control's frame takes two pixels each side.
    const int width = rc.right - rc.left - 4, height = rc.bottom - rc.top - 4;
    return std::max(1, std::min(width / m_display.area.width, height / m_display.area.height));
}

void CBinarizeDlg::ShowEnlarged()
{
    const SIZE size = m_imgWork.GetSize();
    const int factor = PreviewFactor();
    if (m_imgEnlarged.Create(size.cx * factor, size.cy * factor) != 0)
        return;
    // Nearest neighbour: each pixel a factor x factor block, no blur.
    for (int y = 0; y < size.cy * factor; ++y)
        for (int x = 0; x < size.cx * factor; ++x)
            std::memcpy(m_imgEnlarged.GetPixelPtr(x, y), m_imgWork.GetPixelPtr(x / factor, y / factor), 3);
    m_preview.SetImage(&m_imgEnlarged, FALSE);
}

Tone CBinarizeDlg::ToneOfChoice(int nIndex) const
{
    const int level = m_sliderThreshold.GetPos();
    switch (nIndex) {
    case 1:
        return AutoThreshold{};
    case 2:
        return PaperParams{};
    case 3:
        return SauvolaParams{};
    case 4:
        return DitherTone{DitherMethod::FloydSteinberg, level};
    case 5:
        return DitherTone{DitherMethod::Atkinson, level};
    case kBayerIndex:
        return DitherTone{DitherMethod::Bayer, level};
    default:
        return FixedThreshold{level};
    }
}

void CBinarizeDlg::ShowTone()
{
    m_comboTone.SetCurSel(ChoiceOfTone(m_tone));
    // The slider's number means something only where the tone cuts at it.
    const int level = FixedLevelOf(m_tone);
    m_sliderThreshold.EnableWindow(level >= 0);
    if (level >= 0 && m_sliderThreshold.GetPos() != level)
        m_sliderThreshold.SetPos(level);
    m_strThreshold = ThresholdText(level);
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
    UpdateData(TRUE);
    const int fixed = FixedLevelOf(m_tone);
    int level = fixed;
    if (m_bLoading) {
        DrawBusy();
        m_preview.SetImage(&m_imgWork, FALSE);
    } else if (!m_bLoaded) {
        // Nothing loaded: black.
        if (m_imgWork.Create(kWorkImageSize, kWorkImageSize) == 0) {
            m_imgWork.Fill(0);
            m_preview.SetImage(&m_imgWork, FALSE);
        }
    } else if (m_grayWork.Copy(m_grayPlaced) == 0 &&
               ToneGrayPlane(&m_grayWork, m_rcPlaced, m_tone, m_bMedian, m_bRotate, &level) == 0) {
        // The converter's steps on the placed gray; the screen and the BMP
        // save take the picture class, a display's save the gray itself.
        if (m_display.bInvert)
            InvertGray(m_grayWork.View());
        if (GrayToImage(m_grayWork.View(), &m_imgWork) == 0) {
            if (m_display.bOn)
                ShowEnlarged();
            else
                m_preview.SetImage(&m_imgWork, FALSE);
        }
    }
    // The level cut at: the slider's, the one chosen from the picture, or
    // none where each pixel has a threshold of its own.
    m_nLevelShown = m_bLoaded ? level : -1;
    m_strThreshold = ThresholdText(level);
    UpdateData(FALSE);
}

void CBinarizeDlg::OnDropFiles(HDROP hDropInfo)
{
    const UINT nFiles = DragQueryFileA(hDropInfo, 0xFFFFFFFF, nullptr, 0);
    // A folder's pictures take its place in the drop, together, found as
    // the converter's -R finds them.
    int nMore = 0;
    std::vector<std::string> passedOver;
    std::vector<DWORD_PTR> queued;
    const auto passOver = [&](const CString& strPath, const ReadReport& why) {
        CString line;
        line.Format(AfxTranslate("%s : %s"), static_cast<LPCSTR>(strPath),
                    static_cast<LPCSTR>(ReasonOfRefusal(nullptr, why)));
        passedOver.push_back(line.str());
    };
    for (UINT i = 0; i < nFiles; ++i) {
        // Sized to the path: a path cut to a fixed buffer would name another file.
        std::vector<char> path(DragQueryFileA(hDropInfo, i, nullptr, 0) + 1);
        DragQueryFileA(hDropInfo, i, path.data(), static_cast<UINT>(path.size()));
        const CString strPath = path.data();
        if (GetPathKind(strPath) == 2) {
            FolderWalk walk;
            WalkFolder(strPath, &walk);
            std::vector<CString> pictures;
            for (const WalkedFile& found : walk.files) {
                if (found.unreadableFolder) {
                    ReadReport why;
                    why.problem = ReadProblem::CannotOpen;
                    why.osError = found.osError;
                    passOver(found.path, why);
                } else {
                    pictures.push_back(found.path);
                }
            }
            for (const PassedOver& passed : walk.passedOver)
                if (!passed.notAPicture)
                    passOver(passed.path, passed.why);
            for (const CString& picture : pictures)
                QueueFile(static_cast<int>(i) + nMore++, picture, &queued);
            --nMore;
        } else if (theApp.TakesDroppedFile(strPath.str())) {
            QueueFile(static_cast<int>(i) + nMore, strPath, &queued);
        }
    }
    DragFinish(hDropInfo);
    // What looks like a picture but cannot be read is said once, together.
    theApp.ShowNotOpened(m_hWnd, passedOver);
    CountPages(queued);
    LoadCurrentFile();
    Default();
}

void CBinarizeDlg::OnAddFiles()
{
    std::vector<std::string> patterns;
    for (const FileFormat& format : FileFormats())
        if (format.Reads())
            for (const std::string& ending : format.endings)
                patterns.push_back("*." + ending);
    const std::vector<FileFilter> filters = {
        {AfxTranslate("画像ファイル"), patterns},
        {AfxTranslate("すべてのファイル"), {"*"}},
    };
    const std::vector<std::string> files =
        AfxGetOpenFileNames(m_hWnd, AfxTranslate("キューに追加するファイル"), filters);
    const bool wasEmpty = m_listFiles.GetItemCount() == 0;
    // Chosen one by one, so queued as chosen: a file of another kind gets
    // its reason when its turn comes.
    std::vector<DWORD_PTR> queued;
    for (const std::string& file : files)
        QueueFile(m_listFiles.GetItemCount(), file.c_str(), &queued);
    CountPages(queued);
    if (wasEmpty && !files.empty())
        LoadCurrentFile();
}

CBinarizeDlg::QueueEntry CBinarizeDlg::EntryAt(int nItem) const
{
    if (const auto page = m_pages.find(m_listFiles.GetItemData(nItem)); page != m_pages.end())
        return page->second;
    return QueueEntry{m_listFiles.GetItemText(nItem, 0)};
}

void CBinarizeDlg::QueueFile(int nItem, const CString& strPath, std::vector<DWORD_PTR>* pQueued)
{
    const int index = m_listFiles.InsertItem(nItem, strPath);
    const DWORD_PTR entry = ++m_nLastPage;
    m_pages[entry] = QueueEntry{strPath, 0, 1, entry, true};
    m_listFiles.SetItemData(index, entry);
    pQueued->push_back(entry);
}

void CBinarizeDlg::CountPages(const std::vector<DWORD_PTR>& queued)
{
    if (queued.empty())
        return;
    std::vector<CString> paths;
    for (const DWORD_PTR entry : queued)
        paths.push_back(m_pages[entry].strPath);
    const UINT number = ++m_nLastCounting;
    Counting& counting = m_countings[number];
    counting.entries = queued;
    // The counting thread posts through the handle alone, as a load does.
    const HWND hWnd = m_hWnd;
    counting.counts = std::make_unique<CPageCounts>(
        std::move(paths),
        [hWnd, number](size_t i) { ::PostMessage(hWnd, WM_PAGESCOUNTED, number, static_cast<LPARAM>(i)); },
        m_countObserver);
}

int CBinarizeDlg::ItemOf(DWORD_PTR nEntry, int nHint) const
{
    // The files of a counting arrive in their order, so the search mostly
    // ends where it starts.
    const int count = m_listFiles.GetItemCount();
    for (int n = 0; n < count; ++n) {
        const int item = (std::clamp(nHint, 0, count) + n) % count;
        if (m_listFiles.GetItemData(item) == nEntry)
            return item;
    }
    return -1;
}

void CBinarizeDlg::OnPagesCounted(UINT nCounting, LPARAM lParam)
{
    const auto found = m_countings.find(nCounting);
    if (found == m_countings.end())
        return;
    Counting& counting = found->second;
    const size_t i = static_cast<size_t>(lParam);
    const DWORD_PTR entry = counting.entries[i];
    const PageCount pages = counting.counts->Pages(i);
    ++counting.nCounted;
    // Taken out of the queue while it was counted: nothing to replace.
    const int item = ItemOf(entry, counting.nHint);
    if (item >= 0) {
        const QueueEntry file = m_pages[entry];
        // Counted as the converter's --all-pages counts them; a file it would
        // not take page by page stays one entry, its first page.
        const int kept = pages.pages <= 1 || pages.atLeast ? 1 : pages.pages;
        if (file.nPage >= kept) {
            DeleteEntry(item);
        } else if (kept == 1) {
            if (pages.atLeast) {
                CString line;
                line.Format(AfxTranslate("%s : %s"), static_cast<LPCSTR>(file.strPath),
                            OtherPagesWarning(pages, AfxTranslate).c_str());
                counting.warnings.push_back(line.str());
            }
            m_pages[entry].bCounting = false;
        } else {
            DeleteEntry(item);
            for (int page = file.nPage; page < pages.pages; ++page) {
                const int index = m_listFiles.InsertItem(
                    item + page - file.nPage, PageName(file.strPath.str(), page, pages, AfxTranslate).c_str());
                m_pages[++m_nLastPage] = QueueEntry{file.strPath, page, pages.pages, entry};
                m_listFiles.SetItemData(index, m_nLastPage);
            }
        }
        counting.nHint = item;
    }
    // Done with the counting before any box, whose wait may take the counts
    // still to come.
    std::vector<std::string> warnings;
    if (counting.nCounted == counting.entries.size()) {
        warnings = std::move(counting.warnings);
        m_countings.erase(found);
    }
    if (item == 0 && m_loadedEarly && m_listFiles.GetItemCount() > 0 &&
        m_loadedEarly->m_strPath == EntryAt(0).strPath && m_loadedEarly->m_nPage == EntryAt(0).nPage) {
        const std::unique_ptr<CFileLoad> load = std::move(m_loadedEarly);
        m_bLoading = FALSE;
        ShowLoaded(*load);
    } else if (item == 0) {
        LoadCurrentFile();
    }
    // Said once for the files queued together, once all are counted.
    ShowPageWarnings(warnings);
}

void CBinarizeDlg::DeleteEntry(int nItem)
{
    m_pages.erase(m_listFiles.GetItemData(nItem));
    m_listFiles.DeleteItem(nItem);
}

void CBinarizeDlg::ShowPageWarnings(const std::vector<std::string>& warnings)
{
    if (warnings.empty())
        return;
    std::string text;
    for (const std::string& line : warnings)
        text += (text.empty() ? "" : "\n") + line;
    MessageBox(text.c_str(), AfxTranslate("警告"), MB_ICONEXCLAMATION);
}

void CBinarizeDlg::OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult)
{
    *pResult = 0;
    if (reinterpret_cast<NMLVKEYDOWN*>(pNMHDR)->wVKey != VK_DELETE)
        return;
    bool headRemoved = false;
    // From the end, so the indices still to come stay where they were.
    std::vector<int> selected;
    for (int i = m_listFiles.GetNextItem(-1, LVNI_SELECTED); i >= 0; i = m_listFiles.GetNextItem(i, LVNI_SELECTED))
        selected.push_back(i);
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        headRemoved = headRemoved || *it == 0;
        DeleteEntry(*it);
    }
    WriteFinishedFrames();
    if (headRemoved)
        LoadCurrentFile();
}

int CBinarizeDlg::LoadCurrentFile()
{
    if (m_loadedEarly) {
        // Read before its pages were counted, and still the head: shown once they are.
        if (m_listFiles.GetItemCount() > 0 && m_loadedEarly->m_strPath == EntryAt(0).strPath &&
            m_loadedEarly->m_nPage == EntryAt(0).nPage)
            return 0;
        m_loadedEarly.reset();
    }
    if (auto head = m_loads.find(m_nHeadLoad); head != m_loads.end()) {
        // Files queued behind a head still loading leave its load alone.
        if (m_listFiles.GetItemCount() > 0 && head->second->m_strPath == EntryAt(0).strPath &&
            head->second->m_nPage == EntryAt(0).nPage)
            return 0;
        head->second->Abandon();
    }
    m_nHeadLoad = 0;
    m_bLoaded = FALSE;
    m_bLoading = FALSE;
    m_grayPlaced.Destroy();
    if (m_listFiles.GetItemCount() == 0) {
        UpdatePreview();
        return 0;
    }
    // Read off the window's thread, which stays free for the user; the load
    // says when it has ended. A file whose pages are still counted is read
    // meanwhile as its first page.
    m_bLoading = TRUE;
    const QueueEntry head = EntryAt(0);
    // Past its first page, a file still counted may have no such page: its
    // count says which entry comes next.
    if (head.bCounting && head.nPage > 0) {
        UpdatePreview();
        return 0;
    }
    const UINT number = ++m_nLastLoad;
    m_nHeadLoad = number;
    UpdatePreview();
    // The load's thread posts through the handle alone: the dialog object
    // may be closing its window by the time the load ends.
    const HWND hWnd = m_hWnd;
    m_loads[number] = std::make_unique<CFileLoad>(
        head.strPath, head.nPage, [hWnd, number] { ::PostMessage(hWnd, WM_LOADENDED, number, 0); }, m_loadObserver,
        m_display.area);
    return 0;
}

void CBinarizeDlg::OnLoadEnded(UINT nLoad, LPARAM)
{
    const auto found = m_loads.find(nLoad);
    if (found == m_loads.end())
        return;
    // An abandoned load goes with its memory; the head's is shown.
    std::unique_ptr<CFileLoad> load = std::move(found->second);
    m_loads.erase(found);
    load->Wait();
    // Every load but the head's has been abandoned.
    if (load->IsAbandoned())
        return;
    m_nHeadLoad = 0;
    if (m_listFiles.GetItemCount() > 0 && EntryAt(0).bCounting) {
        // The entry's name and its output wait for its pages' count.
        m_loadedEarly = std::move(load);
        return;
    }
    m_bLoading = FALSE;
    ShowLoaded(*load);
}

void CBinarizeDlg::DrawBusy()
{
    // Gray, which no black-and-white result is, with a word that it is loading.
    if (m_imgWork.Create(kWorkImageSize, kWorkImageSize) != 0)
        return;
    m_imgWork.FillColor(192, 192, 192);
    CFont font;
    if (HDC screen = GetDC(nullptr)) {
        if (font.CreateFont(-16, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "IPAPGothic")) {
            CImage text;
            text.CreateText(screen, &font, RGB(192, 192, 192), RGB(0, 0, 0), AfxTranslate("読み込み中…"));
            if (text.IsCreated()) {
                const SIZE size = text.GetSize();
                const int x = (kWorkImageSize - size.cx) / 2, y = (kWorkImageSize - size.cy) / 2;
                text.Blt(&m_imgWork, RECT{0, 0, size.cx, size.cy}, RECT{x, y, x + size.cx, y + size.cy});
            }
        }
        ReleaseDC(nullptr, screen);
    }
}

void CBinarizeDlg::ShowLoaded(CFileLoad& load)
{
    const CString& strPath = load.m_strPath;
    const InputFormat& input = load.m_input;
    const FileFormat* format = input.Concerned();
    const ReadReport& report = load.m_report;
    if (report.problem != ReadProblem::None || !load.m_gray.IsCreated()) {
        // Nothing of the file, nor of the one before it, stays in view.
        UpdatePreview();
        const CString reason = ReasonOfRefusal(format, report);
        CString strTitle;
        strTitle.Format(AfxTranslate("%sファイルが読めねえぞゴルァ！"), format ? format->name : "");
        CString strText;
        if (IsEnglish()) {
            CString strSentence;
            strSentence.Format(AfxTranslate("%s could not be read: %s."), static_cast<LPCSTR>(strPath),
                               static_cast<LPCSTR>(reason));
            strText.Format(AfxTranslate(kErrorTemplate), static_cast<LPCSTR>(strSentence),
                           static_cast<LPCSTR>(strTitle));
        } else {
            // The art as it always was, and a line naming the file and why.
            strText.Format(kErrorTemplate, static_cast<LPCSTR>(reason), static_cast<LPCSTR>(strTitle));
            strText += CString(static_cast<LPCSTR>(strPath)) + " : " + reason;
        }
        MessageBox(strText, AfxTranslate("エラー"), MB_ICONHAND);
        return;
    }
    m_grayPlaced = std::move(load.m_gray);
    m_rcPlaced = load.m_rcPlaced;
    m_bLoaded = TRUE;
    UpdatePreview();
}

void CBinarizeDlg::OnOK()
{
    const QueueEntry head = m_listFiles.GetItemCount() > 0 ? EntryAt(0) : QueueEntry{};
    const FileFormat* format = m_display.bOn ? FormatOfKind(m_display.format) : FormatOfKind(ImageFileKind::Bmp);
    if (m_bLoaded && head.nPages > 1 && format->output.TakesFrames()) {
        // A page of a file in a format that holds frames is a frame of the
        // file's one output, as the converter's --all-pages with -o writes it.
        SavedFrames& saved = m_frames[head.nFile];
        saved.strOutput = DisplayOutputPath(head.strPath);
        saved.frames.push_back(InkOf(m_grayWork.View()));
    } else if (m_bLoaded) {
        // A page's output is named as the converter's --all-pages names it.
        CString strOutput = m_display.bOn ? DisplayOutputPath(head.strPath) : DefaultOutputPath(head.strPath);
        if (head.nPages > 1)
            strOutput = PageOutputPath(strOutput, true, head.nPage, head.nPages);
        CFileException error;
        int failed = 0;
        std::string missing;
        if (!m_display.bOn) {
            failed = SaveMonoBmpFile(&m_imgWork, strOutput, &error);
        } else if (!format->output.Ready(&missing)) {
            // A library the format needs (libpng) cannot be loaded.
            error.m_lOsError = ELIBACC;
            failed = -1;
        } else {
            failed = SaveMonoFile(*format, m_grayWork.View(), DisplaySettings(strOutput), strOutput, &error);
        }
        if (failed != 0)
            ShowSaveFailed(strOutput, error);
    } else if (head.bCounting) {
        // Its first page still queued is passed over as a page entry's
        // would be; the pages after it take the entry's place once counted.
        ++m_pages[m_listFiles.GetItemData(0)].nPage;
        LoadCurrentFile();
        return;
    }
    if (m_listFiles.GetItemCount() > 0)
        DeleteEntry(0);
    WriteFinishedFrames();
    LoadCurrentFile();
}

void CBinarizeDlg::WriteFinishedFrames()
{
    for (auto it = m_frames.begin(); it != m_frames.end();) {
        const DWORD_PTR file = it->first;
        if (std::any_of(m_pages.begin(), m_pages.end(),
                        [file](const auto& page) { return page.second.nFile == file; })) {
            ++it;
            continue;
        }
        const SavedFrames saved = std::move(it->second);
        it = m_frames.erase(it);
        const FileFormat& format = *FormatOfKind(m_display.format);
        OutputSettings settings = DisplaySettings(saved.strOutput);
        settings.frames = static_cast<int>(saved.frames.size());
        CFileException error;
        if (SaveFramesFile(format, saved.frames, settings, saved.strOutput, &error) != 0)
            ShowSaveFailed(saved.strOutput, error);
    }
}

void CBinarizeDlg::ShowSaveFailed(const CString& strOutput, CFileException& error)
{
    // The Japanese box keeps its joke about a full disk and, as a failed
    // load's does, adds a line naming the file and the system's reason; the
    // English one says both in its sentence.
    const char* const kFullDisk = "ディスクがいっぱいじゃないですか？　デスクトップは64Mまでですよ。";
    const char* const kSaveFailed = "ファイルの保存に失敗したぞゴルァ！";
    CString strReason = error.GetReason();
    // A link that another user planted is named in either language: a full
    // disk would send the user looking in the wrong place.
    const CString planted = CReplacingFile::RefusedLink(strOutput);
    if (!planted.IsEmpty())
        strReason.Format(AfxTranslate("他のユーザーが所有するシンボリックリンク %s を通しては書き込みません"),
                         static_cast<LPCSTR>(planted));
    if (IsEnglish()) {
        CString strDetail;
        strDetail.Format(AfxTranslate("%s could not be saved: %s"), static_cast<LPCSTR>(strOutput),
                         static_cast<LPCSTR>(strReason));
        ShowError(kSaveFailed, strDetail, MB_ICONHAND);
    } else {
        CString strText;
        strText.Format(kErrorTemplate, planted.IsEmpty() ? kFullDisk : static_cast<LPCSTR>(strReason), kSaveFailed);
        strText += strOutput + " : " + strReason;
        MessageBox(strText, AfxTranslate("エラー"), MB_ICONHAND);
    }
}

void CBinarizeDlg::ShowError(CString strMessage, CString strDetail, UINT nType)
{
    CString strText;
    strText.Format(AfxTranslate(kErrorTemplate), AfxTranslate(strDetail), AfxTranslate(strMessage));
    MessageBox(strText, AfxTranslate("エラー"), nType);
}

void CBinarizeDlg::OnCancel()
{
    // Quit does not wait for a picture: every load stops at its next row,
    // and the dialog ends now.
    for (auto& [number, load] : m_loads)
        load->Abandon();
    // Counts too, kept until their threads end with the dialog.
    for (auto& [number, counting] : m_countings) {
        counting.counts->Abandon();
        m_abandonedCounts.push_back(std::move(counting.counts));
    }
    m_countings.clear();
    m_nHeadLoad = 0;
    m_bLoading = FALSE;
    if (GetTickCount() % 10 == 0)
        MessageBox(AfxTranslate(kFarewell), nullptr, MB_OK);
    CDialog::OnCancel();
}
