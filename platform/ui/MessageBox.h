// Message boxes. Every box goes through ::MessageBox, where a test can put a
// responder that answers at once instead of showing the box.
#pragma once

#include "platform/core/CString.h"

#include <functional>

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;

int MessageBox(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

struct MessageBoxCall {
    HWND owner;
    CString text;
    CString caption;
    UINT type;
};
// The responder's answer is the box's result; an empty function shows boxes again.
void AfxSetMessageBoxResponder(std::function<int(const MessageBoxCall&)> responder);
