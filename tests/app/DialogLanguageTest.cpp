// The dialog's language: chosen from the environment, every text translated and fitting.
#include "DialogFixture.h"

#include "app/AboutDlg.h"
#include "app/BinarizeApp.h"
#include "imagefile/Formats.h"
#include "platform/core/Language.h"
#include "platform/ui/Resources.h"
#include "support/JpegFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionComboBox>

#include <algorithm>
#include <clocale>
#include <cstdlib>

// The dialog in English: every control says what it does, and every text
// fits its control in the template's size, in both languages.
TEST(DialogLanguage, EveryTextIsTranslatedAndFitsItsControl)
{
    // Both texts are compared with the button's raw text(), so the English entry for IDOK keeps
    // the doubled ampersand that Qt draws as one.
    struct Expected {
        int id;
        const char* japanese;
        const char* english;
    };
    const Expected buttons[] = {
        {IDOK, "保存して次のファイルへ", "Save && Next"},  // a literal "&", as the framework writes one
        {IDCANCEL, "終了", "Quit"},
        {IDC_CHECK_ROTATE, "画像の回転", "Rotate 90° left"},
        {IDC_CHECK_MEDIAN, "ノイズ除去(メディアンフィルタ)", "Remove noise (median)"},
    };
    // The empty language stands for the Japanese texts as written in the program, and "en" for
    // their English translation. The language is set before the dialog is created, so each pass
    // builds a new dialog.
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        AfxSetLanguage(language);
        CBinarizeDlg dlg;
        ASSERT_TRUE(dlg.Create());
        QWidget* dialog = AfxWidgetOf(dlg.m_hWnd);
        for (const auto& b : buttons) {
            // QAbstractButton is the common base of push buttons and check boxes, so one cast
            // serves all four ids.
            auto* button = static_cast<QAbstractButton*>(AfxWidgetOf(dlg.GetDlgItem(b.id)->GetSafeHwnd()));
            EXPECT_EQ(button->text().toStdString(), *language ? b.english : b.japanese);
        }
        // The dialog names the version as the about box does.
        bool version = false;
        // The newline in the prefix closes the version's line: "Nimaru Version 1.0\n" would not
        // match a label starting "Nimaru Version 1.01". One matching label among all of them is
        // enough.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            version |= label->text().startsWith(*language ? "Nimaru Version 1.0\n" : "Nimaru Ver1.0\n");
        EXPECT_TRUE(version);
        // Each text against the control it stands in: labels, check boxes,
        // buttons and the group box's title.
        for (QWidget* w : dialog->findChildren<QWidget*>()) {
            int needed = 0;
            QString text;
            // A label without text fails this test and the casts below, and so ends at the
            // continue.
            if (auto* label = qobject_cast<QLabel*>(w); label && !label->text().isEmpty()) {
                text = label->text();
                // horizontalAdvance measures its text as one line, so a label of several lines is
                // split and its widest line counts.
                for (const QString& line : text.split('\n'))
                    needed = std::max(needed, label->fontMetrics().horizontalAdvance(line));
            } else if (auto* box = qobject_cast<QCheckBox*>(w)) {
                text = box->text();
                // A check box's size hint covers its indicator and the gap beside it as well as
                // the text, so no margin is added here.
                needed = box->sizeHint().width();
            } else if (auto* push = qobject_cast<QPushButton*>(w)) {
                text = push->text();
                // The 8 px are a margin beyond the text. The raw text is measured, so "&&" counts
                // as two characters though one is drawn, which errs towards asking for more room.
                needed = push->fontMetrics().horizontalAdvance(text) + 8;
            } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
                text = group->title();
                needed = group->fontMetrics().horizontalAdvance(text) + 16;
            } else {
                continue;
            }
            EXPECT_LE(needed, w->width())
                << "\"" << text.toStdString() << "\" needs " << needed << " px of " << w->width();
        }
        // Every entry of the tone list within the list's field, beside its arrow.
        auto* combo = static_cast<QComboBox*>(AfxWidgetOf(dlg.GetDlgItem(IDC_COMBO_TONE)->GetSafeHwnd()));
        // The style works out the edit field from the option's rectangle, which initFrom copies
        // from the combo box; without it the width would not be this control's.
        QStyleOptionComboBox option;
        option.initFrom(combo);
        const int field =
            combo->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, combo).width();
        // With an empty list the loop below would check nothing and still pass.
        ASSERT_GT(combo->count(), 0);
        for (int i = 0; i < combo->count(); ++i)
            EXPECT_LE(combo->fontMetrics().horizontalAdvance(combo->itemText(i)), field)
                << "\"" << combo->itemText(i).toStdString() << "\" in " << field << " px";
        EXPECT_EQ(dialog->windowTitle().toStdString(), "Nimaru");
        dlg.DestroyWindow();
    }
    AfxSetLanguage("");
}

// Contract: the language follows the environment as gettext reads it; the C
// locale and Japanese keep the texts as written, any language without a
// catalogue of its own gets English.
TEST(DialogLanguage, ChosenFromTheEnvironment)
{
    // A null pointer means the variable is unset for that case. In the fourth case LANG=POSIX wins
    // over LANGUAGE=en and the result is empty; in "fr:ja" there is no French among the languages
    // offered, so the second choice, "ja", is taken; and LC_ALL comes before LC_MESSAGES, which
    // comes before LANG.
    struct Case {
        const char *language, *lcAll, *lcMessages, *lang;
        std::string chosen;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, ""},
        {nullptr, nullptr, nullptr, "C", ""},
        {nullptr, nullptr, nullptr, "C.UTF-8", ""},
        {"en", nullptr, nullptr, "POSIX", ""},
        {nullptr, nullptr, nullptr, "ja_JP.UTF-8", "ja"},
        {nullptr, nullptr, nullptr, "en_US.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "de_DE.UTF-8", "en"},
        {"fr:ja", nullptr, nullptr, "de_DE.UTF-8", "ja"},
        {"en", nullptr, nullptr, "ja_JP.UTF-8", "en"},
        {nullptr, "ja_JP.UTF-8", "en_GB.UTF-8", "de_DE.UTF-8", "ja"},
        {nullptr, nullptr, "en_GB.UTF-8", "ja_JP.UTF-8", "en"},
    };
    // The order matches that of values in the loop below, which pairs the two arrays by index.
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::string> saved;
    // The values are copied into strings because setenv and unsetenv may invalidate what getenv
    // returned. "\x01" marks a variable that was unset, so that it can be told from one set to an
    // empty value when they are put back.
    for (const char* n : names)
        saved.push_back(std::getenv(n) ? std::getenv(n) : std::string("\x01"));
    for (const auto& c : cases) {
        const char* values[] = {c.language, c.lcAll, c.lcMessages, c.lang};
        for (int i = 0; i < 4; ++i)
            values[i] ? setenv(names[i], values[i], 1) : unsetenv(names[i]);
        // The first argument lists the languages offered and the second is the fallback: de_DE is
        // not among them and so gives "en".
        EXPECT_EQ(ChooseLanguage({"en", "ja"}, "en"), c.chosen)
            << (c.language ? c.language : "-") << " " << (c.lcAll ? c.lcAll : "-") << " "
            << (c.lcMessages ? c.lcMessages : "-") << " " << (c.lang ? c.lang : "-");
    }
    for (int i = 0; i < 4; ++i)
        saved[i] == "\x01" ? unsetenv(names[i]) : setenv(names[i], saved[i].c_str(), 1);
}

// Files on the command line that the dialog would not queue are named in
// one box with their reason, once the dialog is shown.
TEST(DialogLanguage, CommandLineFilesNotQueuedAreListed)
{
    TempDir dir;
    WriteBytes(dir / "a.jpg", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "b.jpeg", EncodeJpeg({8, 8, 3, false, 90}));
    WriteBytes(dir / "c.JPE", EncodeJpeg({8, 8, 3, false, 90}));
    // Four bytes are no whole picture, yet the file is expected in the queue below: the command
    // line does not need it to be decodable.
    WriteBytes(dir / "d.png", {0x89, 'P', 'N', 'G'});
    WriteBytes(dir / "e.psd", {'8', 'B', 'P', 'S'});
    std::vector<std::string> args = {"nimaru",      dir / "a.jpg", dir / "b.jpeg",   dir / "c.JPE", dir / "d.png",
                                     dir / "e.psd", dir.path(),    dir / "gone.bmp", "--",          "-x.jpg"};
    // argv points into the strings of args, so args must not change or go away while argv is in
    // use.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    for (const char* language : {"", "en"}) {
        AfxSetLanguage(language);
        std::vector<std::string> files;
        int exitCode = -1;
        ASSERT_TRUE(theApp.ParseCommandLine(int(argv.size()), argv.data(), &files, &exitCode));
        // The queued files keep the order of the arguments, and the folder stands there as itself,
        // not as its contents. The .psd, the missing .bmp and "-x.jpg" are left out.
        EXPECT_EQ(files,
                  (std::vector<std::string>{dir / "a.jpg", dir / "b.jpeg", dir / "c.JPE", dir / "d.png", dir.path()}))
            << "every ending the converter reads, and the folder to be walked";
        std::vector<MessageBoxCall> boxes;
        AfxSetMessageBoxResponder([&](const MessageBoxCall& call) {
            boxes.push_back(call);
            return IDOK;
        });
        // No dialog is created here; the call alone raises the box, and the responder above
        // answers it so that nothing waits for a user.
        theApp.OnMainWindowShown();
        AfxSetMessageBoxResponder(nullptr);
        ASSERT_EQ(boxes.size(), 1u);
        const std::string text(boxes[0].text);
        EXPECT_EQ(text.find(dir / "b.jpeg"), std::string::npos) << text;
        // The endings and names come from the format table's own text functions, so this
        // expectation follows the formats the dialog reads. The two languages also differ in the
        // separator, ": " against " : ".
        const std::string notRead =
            *language ? "e.psd: its name does not end in " + FormatEndingsText(FormatRole::Dialog, ", ", " or ") +
                            " (the files read are " + FormatNamesText(FormatRole::Dialog, ", ", " or ") + ")"
                      : "e.psd : 名前が" + FormatEndingsText(FormatRole::Dialog, "、", "、または") +
                            "で終わっていません（読むのは" + FormatNamesText(FormatRole::Dialog, "、", "、または") +
                            "のファイルです）";
        // notRead begins with the file's name, so joining it to the folder gives the whole line:
        // path, separator and reason.
        EXPECT_NE(text.find(dir / notRead), std::string::npos) << text;
        // The folder's path also begins the lines of the files in it, so only the path followed
        // directly by the separator would show the folder itself as refused.
        EXPECT_EQ(text.find(dir.path() + (*language ? ": " : " : ")), std::string::npos) << text;
        EXPECT_NE(text.find(dir / (*language ? "gone.bmp: no such file" : "gone.bmp : ファイルがありません")),
                  std::string::npos)
            << text;
        EXPECT_EQ(std::string(boxes[0].caption), *language ? "Nimaru" : "nimaru")
            << "the program's name in each language";
        EXPECT_NE(text.find("-x.jpg"), std::string::npos) << "after --, a name that starts with a dash";
    }
    AfxSetLanguage("");
}

// The about box names the licence where its English text has room; the
// Japanese texts stay as they are.
TEST(DialogLanguage, TheAboutBoxNamesTheLicenceInEnglish)
{
    for (const char* language : {"", "en"}) {
        AfxSetLanguage(language);
        std::vector<std::string> texts;
        // The hook reads the labels while the box is open and then ends it, so that DoModal
        // returns without a user.
        AfxSetModalDialogHook([&](CDialog* dlg) {
            for (QLabel* label : AfxWidgetOf(dlg->m_hWnd)->findChildren<QLabel*>()) {
                texts.push_back(label->text().toStdString());
                EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << texts.back();
            }
            dlg->EndDialog(IDOK);
        });
        CAboutDlg about;
        about.DoModal();
        AfxSetModalDialogHook(nullptr);
        // The whole label must equal this text, so a label naming the version without the licence
        // does not count.
        const bool named = std::find(texts.begin(), texts.end(), "Nimaru Version 1.0 (MIT License)") != texts.end();
        EXPECT_EQ(named, *language != '\0');
    }
    AfxSetLanguage("");
}

// The C and POSIX locales, and no locale at all, get English as promised,
// also after the toolkit has set the process's locale from the environment
// at its start.
TEST(DialogLanguage, TheCLocaleSpeaksEnglishAfterTheToolkitStarts)
{
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::string> saved;
    for (const char* n : names)
        saved.push_back(std::getenv(n) ? std::getenv(n) : std::string("\x01"));
    for (const char* locale : {"C", "POSIX", ""}) {
        SCOPED_TRACE(*locale ? locale : "no locale");
        for (const char* n : names)
            unsetenv(n);
        // In the last pass nothing is set, which leaves all four variables absent.
        if (*locale)
            setenv("LC_ALL", locale, 1);
        const std::string language = ChooseLanguage({"en", "ja"}, "en");
        EXPECT_EQ(language, "");
        AfxSetLanguage("en");
        // What QApplication's start does.
        std::setlocale(LC_ALL, "");
        // The lookup is made after setlocale, so it shows that the chosen language still gives
        // English when the process's locale has been taken from the environment.
        EXPECT_STREQ(AfxTranslate("終了"), "Quit");
    }
    for (int i = 0; i < 4; ++i)
        saved[i] == "\x01" ? unsetenv(names[i]) : setenv(names[i], saved[i].c_str(), 1);
    // Putting the variables back does not change the process's locale; it has to be read from them
    // again, and only after they are restored.
    std::setlocale(LC_ALL, "");
    AfxSetLanguage("");
}

// Qt's own texts (the file dialog's, the standard buttons') speak the
// dialog's language.
TEST(DialogLanguage, TheToolkitsOwnTextsSpeakTheDialogsLanguage)
{
    for (const char* language : {"", "en"}) {
        SCOPED_TRACE(*language ? language : "ja");
        AfxSetLanguage(language);
        // The button box is built after the language is set, as its standard buttons receive their
        // texts when they are created.
        QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
        const QString cancel = box.button(QDialogButtonBox::Cancel)->text();
        EXPECT_EQ(cancel.contains(QStringLiteral("キャンセル")), !*language) << cancel.toStdString();
        EXPECT_EQ(cancel.contains(QStringLiteral("Cancel")), bool(*language)) << cancel.toStdString();
        // tr returns its source text when it finds no translation, so a result that differs from
        // "Look in:" proves a translation in the Japanese pass, and an equal one is expected in
        // English.
        EXPECT_EQ(QFileDialog::tr("Look in:") != QStringLiteral("Look in:"), !*language);
    }
    AfxSetLanguage("");
}
