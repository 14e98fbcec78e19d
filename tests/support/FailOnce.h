#pragma once

#include "Error.h"
#include "StatementObserver.h"

#include <QString>

// The next statement whose text holds `marker` fails once, as a server that
// drops a query would; the rest run as ever. Lasts for its scope.
class FailOnce {
public:
    explicit FailOnce(const QString& marker)
    {
        dbkit::setStatementObserver([this, marker](dbkit::Database&, const QString& sql) {
            if (failed || !sql.contains(marker))
                return;
            failed = true;
            throw dbkit::DbError(QStringLiteral("Ошибка чтения (проверка)"));
        });
    }
    ~FailOnce() { dbkit::setStatementObserver(nullptr); }
    FailOnce(const FailOnce&) = delete;
    FailOnce& operator=(const FailOnce&) = delete;

    bool failed = false;
};
