// The work sets of the attendance reports: the employees and zones a report
// runs over, written under the report's id and deleted after it.
#include "CheckTree.h"
#include "DmFixture.h"
#include "lookups.h"
#include "urvsets.h"

#include <QListWidget>

namespace {

// Checks which employees and zones are stored for a report id: all those shown while nothing is
// ticked, just the ticked ones afterwards. The fixture seeds hardware, people and a profile; the
// test then logs in, fills the tree, ticks nodes and looks at the rows stored under each id.
struct UrvSets : DmFixture {
    TCheckTree tree;

    void SetUp() override
    {
        DmFixture::SetUp();
        exec(HardwareAndPeople());
        exec(Profile(2, "B", "B", {"1, 0, 0"}, {"1, 0, 0"}));
    }
    void tick(qint64 id, int lvl)
    {
        for (QTreeWidgetItem* n : tree.nodes(lvl))
            if (TCheckTree::nodeId(n) == id)
                n->setCheckState(0, Qt::Checked);
    }
};

} // namespace

TEST_F(UrvSets, WorkSetsTakeEveryoneShownWhenNothingIsTicked)
{
    login(5, 2, "B", "A");
    FillUserTree(&tree, -1, -1, false, false);
    FillUrvUsers(500, &tree, false);
    EXPECT_EQ(count("urv_user where id=500"), 4);
    tick(101, 2);
    FillUrvUsers(501, &tree, false);
    EXPECT_EQ(value("select list(user_id) from urv_user where id=501").toString(), "101");

    QListWidget zones;
    for (const char* z : {"Холл", "Архив"}) {
        auto* it = new QListWidgetItem(z, &zones);
        it->setCheckState(Qt::Unchecked);
    }
    // The ids run parallel to the list rows: row 1, "Архив", stands for zone 6, so ticking it
    // leaves just "6" under id 503.
    FillUrvZones(502, {"5", "6"}, &zones);
    EXPECT_EQ(count("urv_zone where id=502"), 2);
    zones.item(1)->setCheckState(Qt::Checked);
    FillUrvZones(503, {"5", "6"}, &zones);
    EXPECT_EQ(value("select list(zone_id) from urv_zone where id=503").toString(), "6");
    EXPECT_TRUE(zones.isEnabled());
}
