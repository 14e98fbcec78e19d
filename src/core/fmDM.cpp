/*
 * Builds the data module around one connection, turns the stored settings into a database name and
 * passes log texts to a replaceable writer. A lost connection travels from IBDB through
 * IBDBLostConnect to closeRequested.
 */
#include "fmDM.h"

#include <QDir>
#include <QFileInfo>

TDM* DM = nullptr;
QString ProgramDir;

int SelClientId = 0;
int SelBuildId = -1;
int SelFirmId = -1;

namespace {
OperLogWriter g_operLog;
}

// Members are built in the header's order, whatever the order here: IBDB, then a transaction, then
// the queries on it. Moving a query above its transaction there would hand it an object not yet
// built.
TDM::TDM(QObject* parent)
    : QObject(parent),
      trRead(IBDB, dbkit::Transaction::ReadCommittedRead),
      trWrite(IBDB, dbkit::Transaction::ReadCommittedWrite),
      quTOuterRead(IBDB, trRead),
      quTRead(IBDB, trRead),
      quTempF(IBDB, trWrite),
      quTWrite(IBDB, trWrite),
      quDS(IBDB, trRead),
      quAlarm(IBDB, trRead),
      trLog(IBDB, dbkit::Transaction::ReadCommittedWrite),
      quLog(IBDB, trLog)
{
    setObjectName("DM");
    IBDB.setRole("rorvex");
    IBDB.setUserName("sysdba");
    connect(&IBDB, &dbkit::Database::connectionLost, this, &TDM::IBDBLostConnect);
}

TDM::~TDM() = default;

void TDM::IBDBLostConnect()
{
    // dbkit has already dropped every handle: nothing else is sent.
    emit closeRequested();
}

TAccessSettings ReadAccessSettings(const IniFile& ini)
{
    TAccessSettings a;
    a.host = ini.readString("access", "host", a.host);
    a.port = ini.readInteger("access", "port", a.port);
    a.base = ini.readString("access", "base", a.base);
    a.login = ini.readString("access", "login", a.login);
    a.uslogin = ini.readString("access", "uslogin", a.uslogin);
    a.savePswd = ini.readBool("access", "save_pswd", a.savePswd);
    a.pswd = ini.readString("access", "pswd");
    a.uspswd = ini.readString("access", "uspswd");
    return a;
}

// With a blank host, base "orvex" and folder "C:/app/" give "C:/app/orvex"; an absolute base is
// returned unchanged.
QString DatabaseNameFor(const QString& host, int port, const QString& base, const QString& programDir)
{
    if (!host.trimmed().isEmpty())
        return dbkit::serverDatabaseName(host, port, base);
    if (QFileInfo(base).isAbsolute() || programDir.isEmpty())
        return base;
    return QDir::cleanPath(QDir(programDir).filePath(base));
}

void SetOperLogWriter(OperLogWriter writer)
{
    g_operLog = std::move(writer);
}

// Until a writer is set, the text goes to Qt's warning output.
void WriteOperLog(const QString& text, int type)
{
    if (g_operLog)
        g_operLog(text, type);
    else
        qWarning("oper_log [%d]: %s", type, qPrintable(text));
}
