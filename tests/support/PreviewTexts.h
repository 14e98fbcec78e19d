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
    // Bound to this call: a print that shows nothing must not leave the
    // timer to fire later into a frame that is gone.
    QObject scope;
    QTimer::singleShot(0, &scope, [&] {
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
