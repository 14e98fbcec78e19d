#pragma once

#include "setuppage.h"

class QLabel;

// The finish page.
class TfmAllRight : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmAllRight(QWidget* parent = nullptr);

    QLabel* RzURLLabel1 = nullptr;
    // "Установка ... выполнена" (or the update's).
    QLabel* laDone = nullptr;
    // What the installation says of itself: how further workstations
    // connect, who runs the workstation.
    QLabel* laSummary = nullptr;

    void initializePage() override;
};

// The maker's web site behind the finish page's link.
inline const QString MakerSite = QStringLiteral("https://orvex.example.org");
