// The main dialog: the file queue, the options, the preview, and the
// handlers that drive them.
#pragma once

#include "app/FileLoad.h"
#include "app/PageCounts.h"
#include "binarize/BinarizePipeline.h"
#include "binarize/WorkArea.h"
#include "controls/CPreviewButton.h"
#include "image/CImage.h"
#include "image/GrayPlane.h"
#include "imagefile/DisplayFile.h"
#include "imagefile/Formats.h"
#include "imagefile/OutputSettings.h"
#include "platform/core/CException.h"
#include "platform/ui/CDialog.h"
#include "platform/ui/CommonControls.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

// What the dialog makes for a small display, as the converter's --size,
// --fit, --invert, --format and --bytes make it; off, the 256 x 256 BMP.
struct DisplayOutput {
    bool bOn = false;
    WorkArea area{};
    bool bInvert = false;
    ImageFileKind format = ImageFileKind::Bmp;
    ByteLayout bytes = ByteLayout::RowsMsb;
};

class CBinarizeDlg : public CDialog {
public:
    explicit CBinarizeDlg(CWnd* pParent = nullptr);
    ~CBinarizeDlg() override;

    const AFX_MSGMAP* GetMessageMap() const override;

    // Dialog data
    CListCtrl m_listFiles;
    CSliderCtrl m_sliderThreshold;
    CComboBox m_comboTone;
    CPreviewButton m_preview;
    CString m_strThreshold;
    BOOL m_bRotate;
    BOOL m_bMedian;
    // How the picture becomes black and white; set before the dialog opens
    // to open it preset. Where the tone has a level, it is the slider's.
    Tone m_tone;

    // The workflow's state
    HICON m_hIcon;
    // The current file as placed in the white 256 x 256 working picture, in
    // gray as the converter places it: everything the preview and the save
    // need of it, so that a large photo is never held whole.
    CGrayPlane m_grayPlaced;
    // It made black and white with the dialog's settings, and that shown as
    // the picture class that the preview control and the writer take.
    CGrayPlane m_grayWork;
    CImage m_imgWork;
    RECT m_rcPlaced;  // where the source lies in m_grayPlaced
    BOOL m_bLoaded;
    // The head is being read, off the window's thread: the preview says so.
    BOOL m_bLoading;
    // Told how each load goes, on the load's thread (the tests watch it).
    CFileLoad::Observer m_loadObserver;
    // Told of each file before its pages are counted, on the counting thread.
    CPageCounts::Observer m_countObserver;
    // Files queued whose pages are still being counted.
    bool IsCounting() const { return !m_countings.empty(); }
    // The head is being read (its picture may still wait for its count).
    bool IsReadingHead() const { return m_loads.count(m_nHeadLoad) != 0; }
    // The level the preview was cut at, -1 when none (nothing loaded, or a
    // threshold of each pixel's own).
    int m_nLevelShown;

    void UpdatePreview();
    // Starts reading the head of the queue, abandoning a load under way; the
    // picture or the error box comes when the read has ended.
    int LoadCurrentFile();
    void ShowError(CString strMessage, CString strDetail, UINT nType);
    // The tone the choice's entry nIndex stands for, at the slider's level.
    Tone ToneOfChoice(int nIndex) const;
    // The choice's entry for a tone, and the slider's state for it.
    void ShowTone();
    // Presets the tone and the check boxes, on the controls once they exist.
    void Preset(const Tone& tone, BOOL bMedian, BOOL bRotate);
    // Presets the output for a display (the ordered dither joins the tone
    // list); a file shown is placed again.
    void PresetDisplay(const DisplayOutput& display);
    DisplayOutput m_display;
    // Where the display's output of the head goes, and the bytes written.
    CString DisplayOutputPath(const CString& strInput) const;
    OutputSettings DisplaySettings(const CString& strOutput) const;
    // The whole factor the display's picture is enlarged by in the preview.
    int PreviewFactor();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnSysCommand(UINT nID, LPARAM lParam);
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    void OnHScroll(UINT nSBCode, LPARAM lParam);
    void OnSelChangeTone();
    void OnDropFiles(HDROP hDropInfo);
    // Asks for files and queues them after those already queued.
    void OnAddFiles();
    void OnListKeyDown(NMHDR* pNMHDR, LRESULT* pResult);
    void OnClickRotate();
    void OnClickMedian();
    // A load has ended (wParam: its number).
    void OnLoadEnded(UINT nLoad, LPARAM);
    // A queued file's pages are counted (wParam: the counting's number,
    // lParam: the file's place in it).
    void OnPagesCounted(UINT nCounting, LPARAM lParam);

private:
    // What an entry of the queue stands for: a file, or one page of a file
    // of several (its list text then names the page).
    struct QueueEntry {
        CString strPath;
        int nPage = 0;
        int nPages = 1;
        // The entry the file was queued as, which its pages' entries share.
        DWORD_PTR nFile = 0;
        // Its pages are still being counted: the entry stands for them all,
        // nPage of them already passed over by Save & Next.
        bool bCounting = false;
    };
    QueueEntry EntryAt(int nItem) const;
    // Queues strPath at nItem as one entry while its pages are counted, and
    // adds it to the files of *pQueued.
    void QueueFile(int nItem, const CString& strPath, std::vector<DWORD_PTR>* pQueued);
    // Counts the pages of the files queued, off the window's thread; each
    // file counted takes the place of its entry (OnPagesCounted).
    void CountPages(const std::vector<DWORD_PTR>& queued);
    // The list's item of an entry, looked for from nHint on; -1 when it has left the queue.
    int ItemOf(DWORD_PTR nEntry, int nHint) const;
    void DeleteEntry(int nItem);
    // Says, once, what each file queued as its first page only holds.
    void ShowPageWarnings(const std::vector<std::string>& warnings);
    // Writes the frames of each file whose last entry has left the queue.
    void WriteFinishedFrames();
    // The box that says an output could not be written, and why.
    void ShowSaveFailed(const CString& strOutput, CFileException& error);

    // Shows the ended load of the head: its picture, or why it was not read.
    void ShowLoaded(CFileLoad& load);
    // The working picture while the head loads: gray, saying so.
    void DrawBusy();
    // The tone list's entries, the ordered dither's too for a display.
    void FillToneChoices();
    // The display's picture shown enlarged, each pixel a square block.
    void ShowEnlarged();
    CImage m_imgEnlarged;

    // The loads not yet ended, by number; the head's is m_nHeadLoad, the
    // others abandoned, each kept until its thread ends.
    std::map<UINT, std::unique_ptr<CFileLoad>> m_loads;
    UINT m_nHeadLoad = 0;
    UINT m_nLastLoad = 0;
    // The head's load, ended before the head's pages were counted.
    std::unique_ptr<CFileLoad> m_loadedEarly;
    // The pages queued, by the number their list entries keep.
    std::map<DWORD_PTR, QueueEntry> m_pages;
    DWORD_PTR m_nLastPage = 0;
    // The files being counted, by number, each until its last file is counted.
    struct Counting {
        std::vector<DWORD_PTR> entries;  // the entries queued, in order
        std::vector<std::string> warnings;
        size_t nCounted = 0;
        int nHint = 0;  // where the last file counted lay in the list
        std::unique_ptr<CPageCounts> counts;
    };
    std::map<UINT, Counting> m_countings;
    std::vector<std::unique_ptr<CPageCounts>> m_abandonedCounts;
    UINT m_nLastCounting = 0;
    // The pages saved of a file in a format that holds frames, by the entry
    // it was queued as: its one output, written once no page of it is left
    // in the queue.
    struct SavedFrames {
        CString strOutput;
        std::vector<InkPlane> frames;
    };
    std::map<DWORD_PTR, SavedFrames> m_frames;
};
