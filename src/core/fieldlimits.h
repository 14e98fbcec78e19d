#pragma once

// A text field holds no more than its column, and only what the database
// can store.

#include <QString>

#include <initializer_list>

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

// The declared length in characters of a text column (0 when it is not a
// text column or unknown). Read once per table from the database's
// metadata.
int ColumnLength(const QString& table, const QString& column);
// The field holds no more characters than the column, and only characters
// the database can store (KeepStorableText).
void LimitToColumn(QLineEdit* edit, const QString& table, const QString& column);
void LimitToColumn(QComboBox* combo, const QString& table, const QString& column);
void LimitToColumn(QPlainTextEdit* memo, const QString& table, const QString& column);
// A new line edit `name` on `parent`, limited to the column; to `maxChars`
// where that is given and shorter.
QLineEdit* NewColumnEdit(QWidget* parent, const char* name, const QString& table, const QString& column,
                         int maxChars = 0);
// Characters the database's character set cannot hold are taken out of the
// field as they are typed or pasted, and the operator is told which
// (UnstorableTextMessage).
void KeepStorableText(QLineEdit* edit);
// "Эти символы нельзя сохранить в базе данных: " and the characters.
QString UnstorableTextMessage(const QString& chars);
// The longest password whose scrambled text fits a column of that length.
int MaxPasswordLength(int scrambledColumnLength);
// Why `password` cannot be set where at most `limit` characters are kept
// ("Пароль не может быть длиннее … символов: введено …."); empty when it
// fits.
QString PasswordLengthRefusal(const QString& password, int limit);
// The fields where one password is set take it whole, as typed or pasted:
// a password cut short would not be the one the operator believes he set.
// Each says its limit in its hint, and tells the operator at once
// (PasswordLengthRefusal) when what he typed or pasted passes it; the save
// refuses such a password with the same message.
void WatchPasswordLength(std::initializer_list<QLineEdit*> edits, int limit);
