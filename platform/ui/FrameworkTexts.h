// The framework's own texts, in Japanese as the system shows them: the
// error box for an exception, the system menu's Close item, the caption of
// a message box that has none. They are shown through AfxTranslate.
#pragma once

#include "platform/core/CException.h"

constexpr const char* kCloseMenuText = "閉じる(&C)";
constexpr const char* kDefaultCaption = "エラー";
constexpr const char* kUnexpectedErrorText = "予期しないエラーが発生しました。";

// The system's reason for a file error; its own words where no Japanese
// text is kept.
CString FileErrorReason(const CFileException& e);

// The error box's sentence for a cause, with %s for the file's name.
LPCSTR FileErrorTemplate(int cause);
