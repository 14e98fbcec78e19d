#pragma once
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class QListWidget;
class QToolButton;
class TFormActions;
namespace dbkit {
class DataSet;
class Transaction;
}

// Security sections (numbered groups of alarm loops armed and disarmed as one
// unit) and the sectors that group them. The statements and writes below
// work without a window; the lists and editors call them.

// The operator's hardware scope on a list of sections ("s" or no alias): 'B'
// the section's own building, 'C' and 'R' the sections holding a loop on a
// controller of his lines or his controllers. Starts with " and" or is empty.
QString SectionScopeSql(const QString& levelReader, int profId, const QString& alias = {});
// The same for the sector list: sectors of his buildings, or holding such a
// section.
QString TSectionScopeSql(const QString& levelReader, int profId);
// Loops by their controllers (alias "ct" or "c"): 'B' on a line of his
// buildings, 'C' on his lines, 'R' on his controllers.
QString LoopScopeSql(const QString& levelReader, int profId, const QString& ctrlAlias);

// The sections window's list, the sector list and the sections of a sector.
QString SectionListSql(const QString& levelReader, int profId);
QString TSectionListSql(const QString& levelReader, int profId);
QString TSectionSectionsSql(const QString& levelReader, int profId);
// The loops of a section as "controller - loop" below the lists (columns
// ctrl_id, ctrl_name, dev_name).
QString SectionLoopListSql(int sectionId, const QString& levelReader, int profId);
// The loops of a section in its editor (columns name, ctrl_id, dev_id).
QString EdSectionLoopsSql(int sectionId, const QString& levelReader, int profId);
// The loops the editor offers: in use, on controllers that have loops, not
// among `shown`, on the lines of `host` (all lines when empty), and with
// freeOnly in no section at all or in the edited section `ownSection` (a
// loop taken out of it during the edit is free to be put back).
QString LoopTreeSql(bool freeOnly, const QList<int>& shown, const QString& host, const QString& levelReader,
                    int profId, int ownSection = 0);

// The number an editor proposes for a new section.
int NextSectionNumber();
// Whether another section than exceptId already has that number.
bool SectionNumberTaken(int num, int exceptId);

// What the section editor writes. Released: loops taken out of the section
// during the edit; loops: the loops it shows (they join the section). Loops
// the operator does not see are in neither list, so they stay where they are.
struct TSectionData {
    int id = 0; // 0: a new section
    QString name;
    int tsectionId = 0;
    int buildId = 0;
    QString host;
    QString notes;
    int num = 0;
    QList<int> loops;
    QList<int> released;
};
// Writes the section, releases and assigns its loops and asks the host's
// hardware server to re-read its configuration, all in one transaction;
// returns the section's id (a new one from zone_id_gen). Commits.
int SaveSection(const TSectionData& data);

struct TTSectionData {
    int id = 0; // 0: a new sector
    QString name;
    int buildId = -1;
    QString notes;
};
// Writes the sector in one transaction; returns its id. Commits.
int SaveTSection(const TTSectionData& data);

// Deletes a section: its loops belong to no section afterwards, and the
// hardware server of its host re-reads its configuration. One transaction;
// commits.
void DeleteSection(int sectionId);
// How many sections the sector holds.
int TSectionSectionCount(int tsectionId);
// Deletes a sector with its sections (their loops then belong to no
// section) in one transaction, as DeleteSection does for each. Fails when
// the sector holds another number of sections than the operator was told
// (a change made meanwhile on another workstation). Commits.
void DeleteTSection(int tsectionId, int expectedSections);

// The list of security sections with the loops of the current one.
class TfmSections : public QWidget {
    Q_OBJECT
public:
    explicit TfmSections(QWidget* parent = nullptr);
    ~TfmSections() override;

    dbkit::DataSet* quZone;
    DataGrid* grSections;
    QListWidget* lbLoops; // "Каналы в составе раздела"

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;

    TFormActions* formActions;

    // The section the list stands on (0: none).
    int SectionId = 0;

    void OpenList();
    void SetVisButtons();
    void UpdateButtons();
    void FillLoopList();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void BtnSetTabsClick();
    void bbCloseClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void currentChanged();
};

// The sectors with the sections of the current sector and the loops of the
// current section; reads in a transaction of its own.
class TfmTSections : public QWidget {
    Q_OBJECT
public:
    explicit TfmTSections(QWidget* parent = nullptr);
    ~TfmTSections() override;

    std::unique_ptr<dbkit::Transaction> trOwnRead;
    dbkit::DataSet* quTSections;
    dbkit::DataSet* quSections;
    DataGrid* grTSections;
    DataGrid* grSections;
    QListWidget* lbLoops; // "Каналы в составе раздела"

    QToolButton* bbRefresh;
    QToolButton* bbAdd;
    QToolButton* bbEdit;
    QToolButton* bbDel;
    QToolButton* BtnSetTabs;
    QToolButton* bbClose;
    QToolButton* bbAddSection;
    QToolButton* bbEditSection;
    QToolButton* bbDelSection;

    // The sector's actions follow the rights of this window, the section's
    // those of the sections window: a section is the same thing wherever it
    // is edited.
    TFormActions* formActions;
    TFormActions* sectionActions;

    int TSectionId = 0;
    int SectionId = 0;

    void OpenList();
    void SetVisButtons();
    void UpdateButtons();
    void FillLoopList();

    void bbRefreshClick();
    void bbAddClick();
    void bbEditClick();
    void bbDelClick();
    void BtnSetTabsClick();
    void bbCloseClick();
    void bbAddSectionClick();
    void bbEditSectionClick();
    void bbDelSectionClick();

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void tsectionChanged();
    void sectionChanged();
    void reopenSections(int locateId);
};

extern TfmSections* fmSections;
extern TfmTSections* fmTSections;

void ShowSectionsForm();
void ShowTSectionsForm();
