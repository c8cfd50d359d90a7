// The preview and the slider: what is shown, and how each move of the handle follows.
#include "DialogFixture.h"

#include "support/JpegFixtures.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSlider>
#include <QWheelEvent>

TEST_F(DialogTest, StartState)
{
    CImage before;
    EXPECT_EQ(m_dlg.m_preview.GetImage(&before), -1) << "no picture before the first paint";
    EXPECT_FALSE(before.IsCreated());

    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), "127");
    EXPECT_EQ(m_dlg.m_sliderThreshold.GetPos(), 127);
    EXPECT_FALSE(static_cast<QCheckBox*>(Item(IDC_CHECK_ROTATE))->isChecked());
    EXPECT_FALSE(static_cast<QCheckBox*>(Item(IDC_CHECK_MEDIAN))->isChecked());
    EXPECT_STREQ(m_dlg.m_listFiles.GetColumnHeading(0), "ファイル名");
    EXPECT_EQ(m_dlg.m_listFiles.GetItemCount(), 0);
    EXPECT_FALSE(m_dlg.m_bLoaded);
    EXPECT_FALSE(m_dlg.m_imgWork.IsCreated()) << "the pipeline has not run";

    const QImage shown = Item(IDC_PREVIEW)->grab().toImage();
    EXPECT_TRUE(AllBlack(shown)) << "the first paint is black";
    CImage after;
    ASSERT_EQ(m_dlg.m_preview.GetImage(&after), 0);
    EXPECT_EQ(after.GetSize().cx, Item(IDC_PREVIEW)->width());
    EXPECT_EQ(after.GetSize().cy, Item(IDC_PREVIEW)->height());
    EXPECT_EQ(Dialog()->size(), QSize(509, 509)) << "291 × 313 dialog units in IPAPGothic 9 pt";
}

// The preview shows the whole 256 x 256 picture at 1:1, centred, before
// and after the slider's End and Home; the focus mark stays off it.
TEST_F(DialogTest, ThePreviewShowsEveryPixelCentred)
{
    Dialog()->show();
    QApplication::processEvents();
    WriteBytes(m_dir / "p.jpg", EncodeJpeg({300, 300, 3, false, 90}));
    Drop({m_dir / "p.jpg"});
    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_End, Qt::Key_Home}) {
        if (key != Qt::Key_Escape) {
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(slider, &press);
        }
        for (const bool focused : {false, true}) {
            if (focused)
                Item(IDC_PREVIEW)->setFocus(Qt::TabFocusReason);
            QApplication::processEvents();
            const QImage shown = Item(IDC_PREVIEW)->grab().toImage();
            const int scale = int(shown.devicePixelRatio());
            const int x0 = (shown.width() / scale - 256) / 2, y0 = (shown.height() / scale - 256) / 2;
            ASSERT_GE(x0, 0);
            ASSERT_GE(y0, 0);
            int wrong = 0;
            for (int y = 0; y < 256; ++y)
                for (int x = 0; x < 256; ++x) {
                    const BYTE v = m_dlg.m_imgWork.GetPixelPtr(x, y)[0];
                    if (shown.pixel((x0 + x) * scale, (y0 + y) * scale) != qRgb(v, v, v))
                        ++wrong;
                }
            EXPECT_EQ(wrong, 0) << "key " << key << (focused ? ", focused" : "") << " " << shown.width() << "x"
                                << shown.height() << " at " << scale;
        }
    }
}

// Keys, page, Home/End and the wheel move the number and the preview with
// the handle, and the next file is made at the number shown.
TEST_F(DialogTest, EveryMoveOfTheSliderUpdatesLabelAndPreview)
{
    WriteBmp(m_dir / "g.bmp", 256, 256, 0);
    WriteBmp(m_dir / "h.bmp", 100, 60, 40);
    Drop({m_dir / "g.bmp", m_dir / "h.bmp"});
    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    struct Move {
        Qt::Key key;
        int pos;
    } moves[] = {{Qt::Key_End, 255}, {Qt::Key_Home, 0}, {Qt::Key_PageUp, 0}, {Qt::Key_Right, 0}, {Qt::Key_Left, 0}};
    for (const Move& m : moves) {
        QKeyEvent key(QEvent::KeyPress, m.key, Qt::NoModifier);
        QApplication::sendEvent(slider, &key);
        const int pos = m_dlg.m_sliderThreshold.GetPos();
        if (m.key == Qt::Key_End || m.key == Qt::Key_Home) {
            EXPECT_EQ(pos, m.pos);
        }
        EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(pos).c_str());
        EXPECT_EQ(Shown(), Batch({"-t", std::to_string(pos)}, m_dir / "g.bmp")) << "after key " << m.key;
    }
    QWheelEvent wheel(QPointF(5, 5), slider->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    const int beforeWheel = m_dlg.m_sliderThreshold.GetPos();
    QApplication::sendEvent(slider, &wheel);
    const int wheeled = m_dlg.m_sliderThreshold.GetPos();
    ASSERT_NE(wheeled, beforeWheel);
    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(wheeled).c_str());
    EXPECT_EQ(Shown(), Batch({"-t", std::to_string(wheeled)}, m_dir / "g.bmp"));
    Click(IDOK);
    EXPECT_EQ(ReadBytes(m_dir / "g_bw.bmp"), Batch({"-t", std::to_string(wheeled)}, m_dir / "g.bmp"));
    EXPECT_EQ(Shown(), Batch({"-t", std::to_string(wheeled)}, m_dir / "h.bmp")) << "the next file at the number shown";

    // A drag reaches the far end: the number and the preview follow it.
    Drop({m_dir / "g.bmp"});
    const QPointF far(slider->width() - 1, slider->height() / 2);
    QMouseEvent press(QEvent::MouseButtonPress, far, slider->mapToGlobal(far), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, far, slider->mapToGlobal(far), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(slider, &press);
    QApplication::sendEvent(slider, &release);
    const int pos = m_dlg.m_sliderThreshold.GetPos();
    EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(pos).c_str());
    EXPECT_EQ(Shown(), Batch({"-t", std::to_string(pos)}, m_dir / "g.bmp"));
}

// Dithering spreads the gray around the slider's level: each move of the
// slider moves that level, its number and the preview, as for the cut.
TEST_F(DialogTest, TheSliderMovesTheDitheringLevel)
{
    WriteBmp(m_dir / "g.bmp", 256, 256, 0);
    auto* combo = static_cast<QComboBox*>(Item(IDC_COMBO_TONE));
    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    for (const auto& [choice, option] : {std::pair{4, "--dither"}, {5, "--dither=atkinson"}}) {
        SCOPED_TRACE(option);
        Drop({m_dir / "g.bmp"});
        combo->setCurrentIndex(choice);
        emit combo->activated(choice);
        ASSERT_TRUE(slider->isEnabled());
        for (const Qt::Key k : {Qt::Key_End, Qt::Key_Home, Qt::Key_PageUp, Qt::Key_Right}) {
            QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
            QApplication::sendEvent(slider, &key);
            const int pos = m_dlg.m_sliderThreshold.GetPos();
            EXPECT_STREQ(m_dlg.GetDlgItem(IDC_STATIC_THRESHOLD)->GetWindowText(), std::to_string(pos).c_str());
            EXPECT_EQ(Shown(), Batch({option, "-t", std::to_string(pos)}, m_dir / "g.bmp")) << "after key " << k;
        }
        Click(IDOK);
        combo->setCurrentIndex(0);
        emit combo->activated(0);
    }
}

// The file is held as the converter places it, gray in a 256 x 256 plane;
// a move of the slider tones a copy of it and leaves the placed gray as read.
TEST_F(DialogTest, TheFileIsHeldPlacedInGrayAndEachMoveTonesACopy)
{
    WriteBmp(m_dir / "g.bmp", 256, 256, 0);
    Drop({m_dir / "g.bmp"});
    ASSERT_TRUE(m_dlg.m_grayPlaced.IsCreated());
    EXPECT_EQ(m_dlg.m_grayPlaced.GetSize().cx, 256);
    EXPECT_EQ(m_dlg.m_grayPlaced.GetSize().cy, 256);
    // The ramp's columns, gray as read: column x is x * 255 / 256 in all
    // three bytes, which the pipeline's gray gives as itself or one less.
    const BYTE* row = m_dlg.m_grayPlaced.GetLinePtr(100);
    for (const int x : {0, 128, 255}) {
        const int v = x * 255 / 256;
        EXPECT_TRUE(row[x] == v || row[x] == v - 1) << x << ": " << int(row[x]);
    }
    const std::vector<BYTE> placed(row, row + 256);
    auto* slider = static_cast<QSlider*>(Item(IDC_SLIDER_THRESHOLD));
    for (const Qt::Key k : {Qt::Key_End, Qt::Key_Home, Qt::Key_PageDown}) {
        QKeyEvent key(QEvent::KeyPress, k, Qt::NoModifier);
        QApplication::sendEvent(slider, &key);
        EXPECT_EQ(std::vector<BYTE>(row, row + 256), placed) << "after key " << k;
        EXPECT_EQ(Shown(), Batch({"-t", std::to_string(m_dlg.m_sliderThreshold.GetPos())}, m_dir / "g.bmp"));
    }
}
