// The open-file dialog, on Qt's, or answered by a test's responder.
#include "platform/ui/FileDialog.h"

#include "platform/ui/QtAccess.h"

#include <QApplication>
#include <QFileDialog>
#include <QStringList>

namespace {

// When set, this stands in for the dialog and gets the owner, title and filters that would have
// been shown.
std::function<std::vector<std::string>(const FileDialogCall&)> g_responder;

}  // namespace

void AfxSetFileDialogResponder(std::function<std::vector<std::string>(const FileDialogCall&)> responder)
{
    g_responder = std::move(responder);
}

// An empty result means a cancelled dialog or, without a responder, that no Qt application exists.
std::vector<std::string> AfxGetOpenFileNames(HWND hOwner, LPCSTR lpszTitle, const std::vector<FileFilter>& filters)
{
    const FileDialogCall call{hOwner, lpszTitle ? lpszTitle : "", filters};
    if (g_responder)
        return g_responder(call);
    if (!QApplication::instance())
        return {};
    QStringList nameFilters;
    for (const FileFilter& filter : filters) {
        QStringList patterns;
        for (const std::string& pattern : filter.patterns)
            patterns << QString::fromStdString(pattern);
        // Builds the form Qt parses: a name "Images" with *.bmp and *.png becomes "Images (*.bmp
        // *.png)". Both arguments go in one arg call, so a "%2" inside a name is not replaced.
        nameFilters << QStringLiteral("%1 (%2)").arg(QString::fromUtf8(static_cast<LPCSTR>(filter.name)),
                                                     patterns.join(QLatin1Char(' ')));
    }
    QFileDialog dialog(AfxWidgetOf(hOwner), QString::fromUtf8(static_cast<LPCSTR>(call.title)));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(nameFilters);
    std::vector<std::string> files;
    // Names leave in the file system's encoding, through encodeName, so that they can be passed to
    // file calls.
    if (dialog.exec() == QDialog::Accepted)
        for (const QString& file : dialog.selectedFiles())
            files.push_back(QFile::encodeName(file).toStdString());
    return files;
}
