#pragma once

// What the editors that issue a token share: a rejected input, and the
// checks of the validity period.

#include <QString>

class QLineEdit;
class QWidget;
class TDateField;
class TTimeEdit;

// A rejected input: logged when the rejection has a log text, shown, and the
// field to correct focused.
void RefuseInput(const QString& logText, const QString& message, QWidget* focus);

// The validity period's four fields: none blank, none half typed, the end
// after the start. The first fault is refused (a half-typed field is logged
// only with `logIncomplete`); false then.
bool CheckValidityPeriod(TDateField* bDate, TTimeEdit* bTime, TDateField* eDate, TTimeEdit* eTime,
                         bool logIncomplete);
