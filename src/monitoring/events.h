#pragma once

#include "Params.h"
#include "eventjournal.h"
#include "journalkit.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <memory>

namespace dbkit {
class Query;
}

// What the journal's filter panel asks for, every value as the operator gave
// it; the ids come from the check trees.
struct TEventsFilter : TEventTreeFilter {
    bool last = true;     // the newest lastCount events, whatever their time
    int lastCount = 20;
    bool dbTime = false;  // the period applies to the time the row was written
    bool tokenFilter = false; // a token code was given: only its tokens
    QList<int> tokenIds;      // every token that ever had the code (none: nothing)
};

// A statement of the journal with every value bound. A period's list also
// has its count and the same list in the opposite order, so that it is read
// in parts wherever the operator looks (count and reversed empty for the
// newest events, reversed empty for a period by the database's time).
struct TEventsQuery {
    QString sql;
    QString count;
    QString reversed;
    dbkit::Params params;
};

// The journal's list: the newest events or those of the period, with the
// filters, newest first (events of the same second by key, newest first),
// reading the event table through the indexes its plan names.
TEventsQuery EventsQuery(const TEventsFilter& filter);
// The same list's events among the runs of keys that came since the last
// look (those above the newest and those that committed late), newest
// first, at most filter.lastCount of them: what the live list takes in when
// passes arrive.
TEventsQuery NewEventsQuery(const TEventsFilter& filter, const TLiveKeys& come);
// The same list's newest events among the keys of come.settled, which no
// open transaction can write any more: at most filter.lastCount of them,
// however many keys the span holds.
TEventsQuery SettledEventsQuery(const TEventsFilter& filter, const TLiveKeys& come);
// Every token that ever had this code (its versions), so that the journal
// finds the events of a code that has since passed to another token.
QList<int> TokenIdsOfCode(const QString& code);

// The names the journal shows for the ids its rows hold: people with their
// firm, tokens, channels, loops, controllers and event kinds. Read once per
// id and kept until the list is built again, so that a list of a million
// events holds their ids, not a million copies of the same names; an id
// whose row is gone reads as an empty name, and its events stay listed.
class TEventTexts {
public:
    TEventTexts();
    ~TEventTexts();
    void clear();

    // People and tokens are read when first asked for, one by one: only the
    // rows on the screen (or printed) ask, and a journal names the same few
    // thousand again and again. The small reference tables are read whole.
    QString userName(int userId) { return person(userId).name; }
    QString firmName(int userId) { return person(userId).firm; }
    QString tokenCard(int tokenId) { return token(tokenId).card; }
    QString tokenNumber(int tokenId) { return token(tokenId).number; }
    // The channel's name, or the loop's for a loop's event.
    QString description(int readerId, int devId);
    // The kind's text for a door, a turnstile or a barrier.
    QString eventName(int code, int readerId);
    QString ctrlName(int ctrlId);
    QString rtypeName(int readerId);

private:
    struct Person {
        QString name, firm;
    };
    struct Token {
        QString card, number;
    };
    struct Reader {
        QString description;
        int type = 0;
    };
    struct Kind {
        QString name, nameT, nameSh;
    };
    const Person& person(int id);
    const Token& token(int id);
    void loadReferences();
    bool references_ = false;
    std::unique_ptr<dbkit::Query> quUser, quToken;
    QHash<int, Person> users_;
    QHash<int, Token> tokens_;
    QHash<int, Reader> readers_;
    QHash<int, QString> devices_;
    QHash<int, QString> ctrls_;
    QHash<int, Kind> kinds_;
};

// The live event journal "События".
class TfmEvents : public TEventJournal {
    Q_OBJECT
public:
    explicit TfmEvents(QWidget* parent = nullptr);
    ~TfmEvents() override;

    QCheckBox* chbBD;
    QCheckBox* chbLimit;
    QLineEdit* edWork;
    QAction* N1;

    // The text the grid shows for a row's field (names looked up by id).
    QString FieldText(int row, const QString& field) const;

    // The filter of the last refresh: the live list repeats it.
    const TEventsFilter& shownFilter() const { return shown_; }
    // Statements the live list ran since the last full refresh, and rows
    // they brought (for the tests and the benchmark).
    int liveReads = 0;
    int liveRows = 0;

    void bbRefreshClick() override;
    // Passes, refusals or alarms arrived: in "Последние" the list takes in
    // the events that came since it last looked, those that committed after
    // newer ones included, without reading the rest again.
    void RefreshNewEvents();
    void chbLimitClick();
    void N1Click();

    // The filter as the panel reads now; false (with the operator told why)
    // when a field holds what cannot be used.
    bool ReadFilter(TEventsFilter& f);

protected:
    int addPeriodFields(QGroupBox* period, QGridLayout* grid) override;
    QString cellText(int row, const QString& field) const override;
    void updateGridMenu() override;

private:
    void openQuery(const TEventsFilter& f);
    QString fieldText(int row, const QString& field) const;
    void showCount();

    mutable TEventTexts texts_;
    struct Columns {
        int userId = -1, tokenId = -1, readerId = -1, ctrlId = -1, devId = -1, code = -1;
    } col_;
    TEventsFilter shown_;
    TNewRowsTracker live_{"event_log", "log_id"};
    QTimer* tmReadOn_;
    bool refreshing_ = false;
};

extern TfmEvents* fmEvents;

// Creates the journal on first use, logs the opening, re-reads it and shows
// it.
void ShowEventsForm();
// The journal's window and its live refresh, for the registry.
void RegisterEventsWindow();
