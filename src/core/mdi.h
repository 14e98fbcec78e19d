#pragma once

#include <QLabel>
#include <QMainWindow>
#include <QMdiArea>

// The main window: MDI frame of every browser window.
class TfmMDI : public QMainWindow {
    Q_OBJECT
public:
    explicit TfmMDI(QWidget* parent = nullptr);
    ~TfmMDI() override;

    QMdiArea* mdiArea() const { return mdiArea_; }
    QLabel* RzVersionInfo1 = nullptr; // the program's version in the status bar
    void setVersionText(const QString& version);

    // The session begins on the first activation.
    void FormActivate();
    bool FormCloseQuery() { return true; }
    void FormClose();

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    void FormCreat();

    QMdiArea* mdiArea_ = nullptr;
    QLabel* dbLabel_ = nullptr;
    bool activated_ = false;
    bool closed_ = false;
};

extern TfmMDI* fmMDI;
