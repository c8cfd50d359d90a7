// The framework's window object: a CWnd is attached to a window (m_hWnd)
// and receives its messages through its message map.
#pragma once

#include "platform/core/CString.h"
#include "platform/ui/Messages.h"

#include <memory>
#include <vector>

class CMenu;

class CCmdTarget {
public:
    virtual ~CCmdTarget() = default;
    virtual const AFX_MSGMAP* GetMessageMap() const;
    // Runs the handler that this target's message map has for command nID
    // with notification nCode; FALSE when it has none.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    const AFX_MSGMAP* GetMessageMap() const override;

    HWND GetSafeHwnd() const { return m_hWnd; }
    static CWnd* FromHandle(HWND hWnd);
    BOOL Attach(HWND hWnd);
    HWND Detach();
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    // Queues the message for the window's thread (the window's own thread
    // only: another thread posts through ::PostMessage with the handle).
    BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // Default processing of the message being handled.
    LRESULT Default();

    CWnd* GetDlgItem(int nID) const;
    CWnd* GetParent() const;
    void SetWindowText(LPCSTR lpszString);
    CString GetWindowText() const;
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    void GetClientRect(LPRECT lpRect) const;
    void Invalidate(BOOL bErase = TRUE);
    BOOL IsIconic() const;
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    CMenu* GetSystemMenu(BOOL bRevert);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = 0);
    BOOL DestroyWindow();

    HWND m_hWnd = nullptr;

protected:
    virtual void DoDataExchange(class CDataExchange* pDX);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // A control's own handling of the notifications it sends to its parent.
    virtual BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);

private:
    struct CurrentMessage {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<CurrentMessage> m_messages;  // the messages being handled, innermost last
    std::unique_ptr<CMenu> m_pSystemMenu;
    HICON m_hIcons[2] = {nullptr, nullptr};
    bool m_bTemporary = false;  // made by GetDlgItem; deleted with its window

    friend LRESULT CALLBACK AfxWndProc(HWND, UINT, WPARAM, LPARAM);
};

// The window procedure of every window the layer makes: hands the message to
// the attached window object.
LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

// Runs a message that comes from the user (a click, a paint, a drop) the way
// the framework's own dispatch does: a CException that escapes the handler
// is reported in an error box and the rest of the handler is skipped.
LRESULT AfxCallWndProc(CWnd* pWnd, UINT message, WPARAM wParam, LPARAM lParam);
void AfxReportException(class CException* e);

// Queues the message for the window's thread, from any thread; it is sent
// there once the thread's loop gets to it, if the window still exists then.
// A worker takes the handle from the window's thread before it starts, so it
// never reads a window object that may be going away.
BOOL PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
