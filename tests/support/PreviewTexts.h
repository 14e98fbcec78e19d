#pragma once

#include "fr_preview.h"

#include <QApplication>
#include <QStringList>
#include <QTimer>

#include <functional>

// Runs `print`, which shows the preview window modally, and returns the
// texts of every item of the report it prepared, page by page; the preview
// is closed as soon as it is up.
inline QStringList PreviewTexts(const std::function<void()>& print)
{
    QStringList texts;
    QTimer::singleShot(0, [&] {
        if (QWidget* m = QApplication::activeModalWidget()) {
            if (fmPreview && fmPreview->prepared())
                for (const report::PreparedPage& p : fmPreview->prepared()->pages)
                    for (const report::Item& it : p.items)
                        texts << it.text;
            m->close();
        }
    });
    print();
    return texts;
}
