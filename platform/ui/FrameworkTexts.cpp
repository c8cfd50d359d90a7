/*
 * Words a file exception in two translated parts that depend on different fields: a sentence
 * chosen by the framework's cause code and a reason chosen by the system's error number.
 * AfxReportException puts them together, the sentence first and the reason in brackets on the next
 * line.
 */
#include "platform/ui/FrameworkTexts.h"

#include "platform/ui/Resources.h"

#include <cerrno>

// The system's reason in Japanese for the common errors; otherwise its own words.
CString FileErrorReason(const CFileException& e)
{
    switch (e.m_lOsError) {
    case ENOSPC:
        return AfxTranslate("デバイスに空き領域がありません");
    case EDQUOT:
        return AfxTranslate("ディスク使用量制限を超過しました");
    case EFBIG:
        return AfxTranslate("ファイルが大きすぎます");
    // Both numbers mean a refusal, so they share one text.
    case EACCES:
    case EPERM:
        return AfxTranslate("許可がありません");
    case EROFS:
        return AfxTranslate("読み込み専用ファイルシステムです");
    case EIO:
        return AfxTranslate("入力/出力エラーです");
    case ENOENT:
        return AfxTranslate("そのようなファイルやディレクトリはありません");
    default:
        return e.GetReason();
    }
}

// Each template holds exactly one %s, which AfxReportException fills with the file name through
// Format. A new or translated text must keep that single placeholder.
LPCSTR FileErrorTemplate(int cause)
{
    switch (cause) {
    case CFileException::fileNotFound:
        return AfxTranslate("%s が見つかりません。");
    case CFileException::badPath:
        return AfxTranslate("%s のパスに誤りがあります。");
    case CFileException::accessDenied:
        return AfxTranslate("%s にアクセスできません。");
    case CFileException::diskFull:
        return AfxTranslate("%s へ書き込み中にディスクがいっぱいになりました。");
    case CFileException::hardIO:
        return AfxTranslate("%s にアクセス中にハードウェア I/O エラーが発生しました。");
    case CFileException::sharingViolation:
        return AfxTranslate("%s は他のプログラムが使用中です。");
    case CFileException::badSeek:
        return AfxTranslate("%s のシーク中にエラーが発生しました。");
    default:
        return AfxTranslate("%s にアクセス中に予期しないエラーが発生しました。");
    }
}
