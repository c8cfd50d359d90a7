// Contract: the work window exists before main, is hidden, and lends its DC.
#include "image/CImageWorkWindow.h"
#include "image/CImage.h"
#include "platform/core/WindowRecords.h"

#include <gtest/gtest.h>

TEST(CImageWorkWindow, IsReadyFromStaticInitialisation)
{
    ASSERT_TRUE(theWorkWindow.m_bReady);
    ASSERT_NE(theWorkWindow.m_hWnd, nullptr);
    EXPECT_EQ(theWorkWindow.m_hWnd->className, "CImage");
    EXPECT_EQ(theWorkWindow.m_hWnd->title, "CImage work window (Do not see me!)");
    EXPECT_EQ(theWorkWindow.m_hWnd->style, WS_CAPTION) << "never visible";
    EXPECT_EQ(theWorkWindow.GetDC(), theWorkWindow.m_hDC);

    CImage img;
    ASSERT_EQ(img.Create(1, 1), 0);
    EXPECT_EQ(img.GetWorkDC(), theWorkWindow.m_hDC);
}
