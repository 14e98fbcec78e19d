#include "globalex.h"

#include "fmDM.h"
#include "session.h"

TGlobalExHandler* GlobalExHandler = nullptr;

bool TGlobalExHandler::IsIgnored(const QString& message)
{
    return message.contains("focus") || message.contains("visible window modal") || message.contains("ntdll.dll");
}

void TGlobalExHandler::HandleException(QObject* sender, const QString& message)
{
    if (IsIgnored(message))
        return;
    try {
        if (DM && DM->trWrite.isActive())
            DM->trWrite.rollback();
        const QString name = sender ? sender->objectName() : QString();
        WriteOperLog(name + " " + message, 3);
    } catch (...) {
        // The handler itself never fails.
    }
}

void TGlobalExHandler::HandleException(QObject* sender, const std::exception& e)
{
    if (const auto* db = dynamic_cast<const dbkit::DbError*>(&e)) {
        // A lost connection has already been announced and is closing the
        // program; there is nothing to roll back or log it into.
        if (db->isLostConnection())
            return;
        HandleException(sender, db->message());
        return;
    }
    HandleException(sender, QString::fromUtf8(e.what()));
}

TOrvexApplication::TOrvexApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool TOrvexApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        if (GlobalExHandler)
            GlobalExHandler->HandleException(receiver, e);
    } catch (...) {
        if (GlobalExHandler)
            GlobalExHandler->HandleException(receiver, QStringLiteral("Unknown error"));
    }
    return false;
}
