#pragma once

#include "DetailRows.h"
#include "RowSnapshot.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TCheckTree;
class TComboValues;

// What the zone editor writes: the zone's row and the readers that lead into
// and out of it, as the operator sees them.
struct TZoneData {
    int zoneId = 0; // 0: a new zone, set by the save
    QString name;
    int buildId = 0;
    QString notes;
    QList<int> enter;
    QList<int> exit;
    dbkit::RowSnapshot loaded; // the zone's row as the editor read it; none for a new zone
    // The readers of each side that the editor read (within the scope).
    dbkit::DetailSnapshot loadedEnter;
    dbkit::DetailSnapshot loadedExit;
};

// The reader rows of each side of a zone.
extern const dbkit::DetailColumns ZoneEnterReaders;
extern const dbkit::DetailColumns ZoneExitReaders;
// The readers of a side the operator sees, as a condition on its table.
QString ZoneReadersScope(const dbkit::DetailColumns& side);

// The reader condition of the operator's hardware scope for the zone editor
// (" and ..." on readers r, or empty).
QString ZoneEditorScope();

// Saves a zone in DM->trWrite and commits. Of the zone's reader rows only
// the operator's changes are written: a reader read and no longer listed
// goes, a reader listed and not read comes; rows for readers he cannot see
// stay.
// Throws dbkit::RowChangedError when the zone's row, or the readers of a side
// within the scope, were changed (or the zone removed) elsewhere since the
// editor read them.
void SaveZone(TZoneData& zone);

// The zone editor ("Зоны"): name, building, notes and the readers leading in
// and out, chosen from the tree of the controllers' readers.
class TfmEdZone : public QDialog {
    Q_OBJECT
public:
    explicit TfmEdZone(QWidget* parent = nullptr);
    ~TfmEdZone() override;

    QLineEdit* edName;
    QLineEdit* edNotes;
    TComboValues* cbBuild;
    QListWidget* lbEnter;
    QListWidget* lbExit;
    TCheckTree* tvReaders;
    QToolButton* bbEnterTo;
    QToolButton* bbEnterFrom;
    QToolButton* bbExitTo;
    QToolButton* bbExitFrom;
    QPushButton* RzBitBtn1;
    QPushButton* RzBitBtn2;

    bool EditMode = false;
    int ZoneId = 0;
    bool Saved = false;
    int LoadedBuildId = 0;
    dbkit::RowSnapshot LoadedRow;
    dbkit::DetailSnapshot LoadedEnter;
    dbkit::DetailSnapshot LoadedExit;

    void NewZone();
    void LoadZone(int zoneId);
    void BuildReaderTree();
    // The reader ids of a list, each in apostrophes, joined by commas.
    QString EnterListIn() const;
    QString ExitListIn() const;

    void bbEnterToClick();
    void bbEnterFromClick();
    void bbExitToClick();
    void bbExitFromClick();
    void RzBitBtn1Click();

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void moveChecked(QListWidget* to);
    void removeSelected(QListWidget* from);
    void loadList(QListWidget* list, const QString& table, const QString& column);
};

extern TfmEdZone* fmEdZone;

// Opens the editor for a new zone; true and its id when saved.
bool ShowNewZoneForm(int& zoneId);
// Opens the editor on a zone; true when saved.
bool ShowEdZoneForm(int zoneId);
