#pragma once

#include "setuppage.h"

// The welcome page.
class TfmHello : public TSetupPage {
    Q_OBJECT
public:
    explicit TfmHello(QWidget* parent = nullptr);
};
