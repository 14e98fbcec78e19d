#include "Client.h"

#include "Error.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>

#include <ibase.h>

#include <cstdlib>

namespace dbkit {

namespace {
QString g_root;
bool g_initialised = false;
QMutex g_mutex;
}

void initClient(const QString& programDir)
{
    QMutexLocker lock(&g_mutex);
    if (g_initialised)
        return;
    g_initialised = true;
    if (const char* preset = std::getenv("FIREBIRD"); preset && *preset) {
        g_root = QString::fromLocal8Bit(preset);
        return;
    }
    const QDir dir(programDir);
    for (const QString& candidate : {dir.filePath("fbroot"), dir.filePath("../fbroot")}) {
        if (QFileInfo::exists(candidate + "/firebird.conf")) {
            g_root = QFileInfo(candidate).canonicalFilePath();
            qputenv("FIREBIRD", g_root.toLocal8Bit());
            return;
        }
    }
}

QString clientRoot()
{
    return g_root;
}

namespace {

// The client library, and in a local file's case the embedded engine with
// it, runs threads of its own (timers, the event delivery, the engine's
// cache writer and sweeper) that it would leave running through the
// process's exit. They are stopped while the program's own code can still
// wait for them: after main and every object made after the client's first
// use, before anything older is torn down. Bounded, so that a call stuck on
// a lost server cannot keep a finished program from ending.
void ShutDownClientAtExit()
{
    fb_shutdown(3000, fb_shutrsn_exit_called);
}

} // namespace

Firebird::IMaster* master()
{
    static Firebird::IMaster* m = [] {
        Firebird::IMaster* first = Firebird::fb_get_master_interface();
        std::atexit(ShutDownClientAtExit);
        return first;
    }();
    return m;
}

Firebird::IUtil* util()
{
    static Firebird::IUtil* u = master()->getUtilInterface();
    return u;
}

Firebird::IProvider* provider()
{
    static Firebird::IProvider* p = master()->getDispatcher();
    return p;
}

Status::Status() : status_(master()->getStatus()), wrapper_(status_) {}

Status::~Status()
{
    status_->dispose();
}

QString Status::text() const
{
    char buffer[2048];
    const unsigned n = util()->formatStatus(buffer, sizeof buffer, status_);
    return QString::fromUtf8(buffer, int(n)).trimmed();
}

std::vector<long> Status::codes() const
{
    std::vector<long> out;
    const intptr_t* v = status_->getErrors();
    while (v && *v != isc_arg_end) {
        const intptr_t kind = v[0];
        if (kind == isc_arg_gds)
            out.push_back(long(v[1]));
        if (kind == isc_arg_cstring)
            v += 3;
        else
            v += 2;
    }
    return out;
}

bool isLostConnectionCode(long code)
{
    switch (code) {
    case isc_network_error:
    case isc_net_read_err:
    case isc_net_write_err:
    case isc_lost_db_connection:
    case isc_conn_lost:
    case isc_shutdown:
    case isc_att_shutdown:
        return true;
    default:
        return false;
    }
}

qint64 InfoInteger(const unsigned char* answer, unsigned char item, const QString& whose)
{
    const auto length = static_cast<short>(isc_portable_integer(answer + 1, 2));
    if (answer[0] != item || length <= 0 || length > 8)
        throw DbError(QString("Сервер не сообщил сведения %1 о %2").arg(item).arg(whose));
    return isc_portable_integer(answer + 3, length);
}

} // namespace dbkit
