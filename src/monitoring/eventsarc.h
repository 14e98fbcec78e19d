#pragma once

#include "Params.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

#include <memory>

class DataGrid;
class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QToolBar;
class QToolButton;
class TCheckTree;
class TComboValues;
class TDateField;
class TFormActions;
class TRuler;
class TTimeEdit;
namespace dbkit {
class DataSet;
class Database;
}
namespace report {
class Report;
}

// The event tables the archive offers, in the database's order of table
// names: (caption, table name). The live journal is "Текущие события", a
// dated archive table "Архив от " and its name without "EVENT_LOG".
QList<QPair<QString, QString>> EventTables(dbkit::Database& db);
// Whether a name is one of the journal's tables: EVENT_LOG or an archive
// table EVENT_LOG_yyyy_mm_dd (the names the purge makes). Only such a name
// goes into a statement.
bool IsEventTableName(const QString& table);

// What the archive's filter panel asks for.
struct TEventsArcFilter {
    QString table;
    QDateTime begin, end;
    QList<int> userIds;
    // Limits a restricted operator who ticked nobody to his people scope.
    QString peopleScope;
    QString tokenCode; // a valid token code, or empty for any token
    QList<int> eventCodes;
    QList<int> ctrlIds;
    QList<int> readerIds; // 0 among them keeps the events of no reader
    QList<int> devIds;    // 0 among them keeps the events of no loop
};

struct TEventsArcQuery {
    QString sql;
    dbkit::Params params;
};

// The events of the period in the chosen table, each with the names its
// person, token, firm, access point and controller had when it happened;
// newest first. Throws when the table is not a journal table.
TEventsArcQuery EventsArcQuery(const TEventsArcFilter& filter);

// "Архив событий": the events of a period, live or archived, as they were.
class TfmEventsArc : public QWidget {
    Q_OBJECT
public:
    explicit TfmEventsArc(QWidget* parent = nullptr);
    ~TfmEventsArc() override;

    QToolBar* RzToolbar1;
    QToolButton* bbRefresh;
    QToolButton* bbFilter;
    QToolButton* bbAccess;
    QToolButton* BtnSetTabs;
    QToolButton* tbMeg;
    QToolButton* bbPrint;
    QToolButton* bbClose;
    TFormActions* formActions;
    TFormActions* cardActions; // the person's card, under the employees' rights

    QWidget* paFilter;
    TComboValues* cbTable;
    TDateField* bDate;
    TTimeEdit* bTime;
    TDateField* eDate;
    TTimeEdit* eTime;
    QLineEdit* edToken;
    TCheckTree* tvUsers;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox1;
    TComboValues* cbUsersEvent;
    TCheckTree* tvEvent;
    QCheckBox* CheckBox2;
    TCheckTree* tvReaders;
    QCheckBox* chbAllCtrl;
    QCheckBox* CheckBox3;

    dbkit::DataSet* quEvents;
    DataGrid* RzDBGrid1;
    TRuler* frxRuler1;
    QLabel* laCount;
    QMenu* PopupMenu1;
    QMenu* PopupMenu3;
    QAction* MenuItem7;
    std::unique_ptr<report::Report> frxReport1;

    void SetVisButtons();
    void bbRefreshClick();
    void bbFilterClick();
    void bbAccessClick();
    void BtnSetTabsClick();
    void tbMegClick();
    void bbPrintClick();
    void bbCloseClick();
    void cbUsersEventChange();
    void CheckBox4Click();
    void MenuItem7Click();
    void RzDBGrid1DblClick();

    // The filter as the panel reads now; false (the operator told why) when
    // it cannot be used.
    bool ReadFilter(TEventsArcFilter& f);

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void buildFilterPanel();
    void buildReport();
    void updateGridMenu();
    bool refreshing_ = false;
};

extern TfmEventsArc* fmEventsArc;

// Creates the archive on first use, logs the opening and shows it.
void ShowEventsArcForm();
