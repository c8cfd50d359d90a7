#include "platform/ui/FrameworkTexts.h"

#include <cerrno>

// The system's reason in Japanese for the common errors; otherwise its own words.
CString FileErrorReason(const CFileException& e)
{
    switch (e.m_lOsError) {
    case ENOSPC:
        return "デバイスに空き領域がありません";
    case EDQUOT:
        return "ディスク使用量制限を超過しました";
    case EFBIG:
        return "ファイルが大きすぎます";
    case EACCES:
    case EPERM:
        return "許可がありません";
    case EROFS:
        return "読み込み専用ファイルシステムです";
    case EIO:
        return "入力/出力エラーです";
    case ENOENT:
        return "そのようなファイルやディレクトリはありません";
    default:
        return e.GetReason();
    }
}

LPCSTR FileErrorTemplate(int cause)
{
    switch (cause) {
    case CFileException::fileNotFound:
        return "%s が見つかりません。";
    case CFileException::badPath:
        return "%s のパスに誤りがあります。";
    case CFileException::accessDenied:
        return "%s にアクセスできません。";
    case CFileException::diskFull:
        return "%s へ書き込み中にディスクがいっぱいになりました。";
    case CFileException::hardIO:
        return "%s にアクセス中にハードウェア I/O エラーが発生しました。";
    case CFileException::sharingViolation:
        return "%s は他のプログラムが使用中です。";
    case CFileException::badSeek:
        return "%s のシーク中にエラーが発生しました。";
    default:
        return "%s にアクセス中に予期しないエラーが発生しました。";
    }
}
