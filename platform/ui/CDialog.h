// Dialogs built from a template of the program's resources.
#pragma once

#include "platform/ui/CWnd.h"

#include <functional>

class CDataExchange {
public:
    CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate) : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}
    BOOL m_bSaveAndValidate;
    CWnd* m_pDlgWnd;
};

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl);
void DDX_Text(CDataExchange* pDX, int nIDC, CString& value);
void DDX_Check(CDataExchange* pDX, int nIDC, int& value);

class CDialog : public CWnd {
public:
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    const AFX_MSGMAP* GetMessageMap() const override;

    // Runs the dialog until EndDialog; the value given to EndDialog, or -1
    // when the dialog cannot be made.
    virtual INT_PTR DoModal();
    // Makes the dialog and shows it without waiting (the tests use this).
    BOOL Create(UINT nIDTemplate = 0, CWnd* pParentWnd = nullptr);
    void EndDialog(int nResult);
    BOOL IsModalRunning() const { return m_bModal; }

    virtual BOOL OnInitDialog();
    virtual void OnOK();
    virtual void OnCancel();

protected:
    LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

private:
    BOOL CreateWindows();
    // FALSE when the dialog ended (or went) during its own initialisation.
    BOOL InvokeInitDialog();

    UINT m_nIDTemplate;
    CWnd* m_pParentWnd;
    BOOL m_bModal = FALSE;
    int m_nResult = -1;
};

// Called each time a modal dialog has started and is shown, so a test can
// look at it and end it; none by default.
void AfxSetModalDialogHook(std::function<void(CDialog*)> hook);
