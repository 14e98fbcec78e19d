#pragma once

#include "IniFile.h"
#include "dbkit.h"

#include <QObject>

#include <functional>

// The workstation's data module: the one connection, its two shared
// transactions, the scratch queries and datasets every window runs its single
// statements on, and the three settings files.
//
// Scratch discipline: close the object, set its SQL, run it, read what is
// needed, close it before returning; never keep one open across a call that
// could use it too. A walk over one result while reading others uses
// quTOuterRead or quDS for the walk and quTRead for the reads.
class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject* parent = nullptr);
    ~TDM() override;

    IniFile rzIni;      // settings.ini
    IniFile rzIniColor; // the theme file
    IniFile rzView;     // sview.ini

    dbkit::Database IBDB;
    dbkit::Transaction trRead;  // read committed, read only, no wait
    dbkit::Transaction trWrite; // read committed, read-write, no wait
    dbkit::Query quTOuterRead;  // on trRead: the outer walk
    dbkit::Query quTRead;       // on trRead: single reads
    dbkit::Query quTempF;       // on trWrite: single writes, procedure calls, the command queue
    dbkit::Query quTWrite;      // on trWrite: operator log, deletes, updates
    dbkit::DataSet quDS;        // on trRead: results walked row by row
    dbkit::DataSet quAlarm;     // on trRead: pending alarms only
    // The operator log's own short transaction and its statement, prepared
    // once: logging never commits or rolls back anybody else's work.
    dbkit::Transaction trLog;
    dbkit::Query quLog;

public slots:
    // The connection went away: the main window is asked to close, which
    // ends the program.
    void IBDBLostConnect();

signals:
    // For the main window: the connection is lost; say so once and close.
    void closeRequested();
};

extern TDM* DM;

// The program's folder, with its trailing separator (set at start-up).
extern QString ProgramDir;

// Selection globals that pass a current choice between windows.
extern int SelClientId;
extern int SelBuildId;
extern int SelFirmId;

// The connection keys of settings.ini [access], with their defaults.
struct TAccessSettings {
    QString host = "localhost";
    int port = 3050;
    QString base = "orvex";
    QString login = "sysdba";
    QString uslogin = "user";
    bool savePswd = false;
    QString pswd;   // scrambled
    QString uspswd; // scrambled
};
TAccessSettings ReadAccessSettings(const IniFile& ini);

// host/port:base on a server (dbkit::serverDatabaseName); with no host, base is a file
// that the embedded engine opens (a relative path from the program's folder).
QString DatabaseNameFor(const QString& host, int port, const QString& base, const QString& programDir);

// Where the shell's error log goes until the operator log takes it over:
// (message, message type).
using OperLogWriter = std::function<void(const QString& text, int type)>;
void SetOperLogWriter(OperLogWriter writer);
void WriteOperLog(const QString& text, int type);
