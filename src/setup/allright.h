#pragma once

#include "setuppage.h"

class QLabel;

// The finish page.
class TfmAllRight : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmAllRight(QWidget* parent = nullptr);

    QLabel* RzURLLabel1 = nullptr;
};

// The maker's web site behind the finish page's link.
inline const QString MakerSite = QStringLiteral("https://orvex.example.org");
