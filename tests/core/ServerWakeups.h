#pragma once

#include "TestDb.h"

#include "EventAlerter.h"

#include <QObject>

#include <memory>

// The hardware server's wake-ups ("skd_command") as its own attachment
// receives them: a wake-up posted in a transaction that stays open never
// arrives.
struct ServerWakeups {
    explicit ServerWakeups(const TestDb& file) : db(file.connect()), alerter(std::make_unique<dbkit::EventAlerter>(*db))
    {
        QObject::connect(alerter.get(), &dbkit::EventAlerter::eventAlert, [this](const QString& name, int) {
            if (name == "skd_command")
                ++count;
        });
        alerter->setEvents({"skd_command"});
        alerter->registerEvents();
    }
    ~ServerWakeups() { alerter.reset(); }

    std::unique_ptr<dbkit::Database> db;
    std::unique_ptr<dbkit::EventAlerter> alerter;
    int count = 0;
};
