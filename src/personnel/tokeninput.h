#pragma once

// What the editors that issue a token share: the token code field kept in
// capitals, a rejected input, and the checks of the validity period.

#include <QString>

class QLineEdit;
class QWidget;
class TDateField;
class TTimeEdit;

// A rejected input: logged when the rejection has a log text, shown, and the
// field to correct focused.
void RefuseInput(const QString& logText, const QString& message, QWidget* focus);

// A token code `text` typed into `edit` is kept in capitals, the cursor where
// it was; true when the field was changed (its change handler runs again).
bool KeepTokenCodeUpper(QLineEdit* edit, const QString& text);

// The validity period's four fields: none blank, none half typed, the end
// after the start. The first fault is refused (a half-typed field is logged
// only with `logIncomplete`); false then.
bool CheckValidityPeriod(TDateField* bDate, TTimeEdit* bTime, TDateField* eDate, TTimeEdit* eTime,
                         bool logIncomplete);
