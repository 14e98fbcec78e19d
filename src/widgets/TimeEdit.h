#pragma once

#include <QLineEdit>
#include <QTime>

// A time of day typed as hours:minutes, or hours:minutes:seconds. The field
// refuses what can never become a time ("abc", "8.00", "25", "7:61") as it
// is typed; a time left half-typed ("8:", "8:3") reads as invalid, so the
// window's check can point at this field. An empty field stays possible and
// reads as a null time. Enter signals returnPressed whatever the text.
class TTimeEdit : public QLineEdit {
    Q_OBJECT
public:
    enum class Precision { Minutes, Seconds };
    explicit TTimeEdit(Precision precision = Precision::Seconds, QWidget* parent = nullptr);

    // The time shown; an invalid QTime while the field is empty (isBlank)
    // or its text is not a complete time.
    QTime time() const;
    bool isBlank() const { return text().trimmed().isEmpty(); }
    bool isComplete() const;
    // Shows t in the field's format ("h:mm:ss" or "h:mm"); an invalid time
    // empties the field.
    void setTime(const QTime& t);

    // The time a complete text stands for, or an invalid QTime.
    static QTime parse(const QString& text, Precision precision);

private:
    Precision precision_;
};
