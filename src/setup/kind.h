#pragma once

#include "setuppage.h"

class QListWidget;

// The components: a fixed selection, shown but not changeable.
class TfmKind : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmKind(QWidget* parent = nullptr);

    QListWidget* RzCheckList1 = nullptr;

    // "0" then one character per list item, '1' for a ticked one.
    QString Flags() const;
    // Next: the flags go into InstallDatabase and InstallWorkstation.
    bool validatePage() override;
};
