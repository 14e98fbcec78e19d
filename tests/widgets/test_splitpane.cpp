#include "SplitPane.h"

#include <QLabel>
#include <QSplitter>

#include <gtest/gtest.h>

// Either pane hides, leaves its size behind and comes back at that size, the
// other pane taking what is left; a pane never shown comes back at a third.
TEST(SplitPane, APaneHidesAndComesBackAtItsSize)
{
    for (const int pane : {0, 1}) {
        SCOPED_TRACE(pane);
        QSplitter s(Qt::Vertical);
        s.addWidget(new QLabel("list"));
        s.addWidget(new QLabel("detail"));
        s.resize(200, 600);
        s.show();
        QList<int> sizes{0, 0};
        sizes[pane] = 150;
        sizes[1 - pane] = 450;
        s.setSizes(sizes);
        const int total = s.sizes()[0] + s.sizes()[1];
        const int shown = s.sizes()[pane];

        int remembered = 0;
        EXPECT_FALSE(TogglePane(&s, pane, remembered));
        EXPECT_EQ(s.sizes()[pane], 0);
        EXPECT_EQ(s.sizes()[1 - pane], total);
        EXPECT_EQ(remembered, shown);

        EXPECT_TRUE(TogglePane(&s, pane, remembered));
        EXPECT_EQ(s.sizes()[pane], shown);
        EXPECT_EQ(s.sizes()[1 - pane], total - shown);

        s.setSizes(pane == 0 ? QList<int>{0, total} : QList<int>{total, 0});
        int none = 0;
        EXPECT_TRUE(TogglePane(&s, pane, none));
        EXPECT_NEAR(s.sizes()[pane], total / 3, 1);
    }
}

TEST(SplitPane, ASplitterWithOnePaneIsLeftAlone)
{
    QSplitter s;
    s.addWidget(new QLabel("only"));
    int remembered = 7;
    EXPECT_FALSE(TogglePane(&s, 0, remembered));
    EXPECT_EQ(remembered, 7);
}
