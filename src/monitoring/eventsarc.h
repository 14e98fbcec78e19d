#pragma once

#include "activation.h"
#include "Params.h"
#include "eventjournal.h"

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QWidget>

namespace dbkit {
class Database;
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
struct TEventsArcFilter : TEventTreeFilter {
    QString table;
    QString tokenCode; // a valid token code, or empty for any token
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
class TfmEventsArc : public TEventJournal {
    Q_OBJECT
public:
    explicit TfmEventsArc(QWidget* parent = nullptr);
    ~TfmEventsArc() override;

    TFormActions* cardActions; // the person's card, under the employees' rights
    TComboValues* cbTable;

    void bbRefreshClick() override;
    void RzDBGrid1DblClick();

    // The filter as the panel reads now; false (the operator told why) when
    // it cannot be used.
    bool ReadFilter(TEventsArcFilter& f);

public slots:
    void FormActivate();

protected:
    int addPeriodFields(QGroupBox* period, QGridLayout* grid) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    bool refreshing_ = false;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmEventsArc* fmEventsArc;

// Creates the archive on first use, logs the opening and shows it.
void ShowEventsArcForm();
