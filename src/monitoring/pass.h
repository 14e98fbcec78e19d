#pragma once

#include "Params.h"
#include "journalkit.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <array>

class QAction;
class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QTabWidget;
class QToolBar;
class QToolButton;
class TCheckTree;
class TFormActions;
class TMyDBImage;
namespace dbkit {
class DataSet;
}

// A panel's statement with every value bound.
struct TPassQuery {
    QString sql;
    dbkit::Params params;
};

// The newest passes (at most five) at the given doors, newest first; with
// `come`, only those among its runs of keys that came since the last look,
// which is what a pass event adds.
TPassQuery PassPanelQuery(const QList<int>& readerIds, const TLiveKeys* come = nullptr);
// The keys of the newest passes at the doors among the keys of
// come.settled, which no open transaction can write any more: at most five,
// however many keys the span holds; the panel reads them as runs.
TPassQuery PassSettledQuery(const QList<int>& readerIds, const TLiveKeys& come);

// Reader ids from a stored door list ("'12','15'"); what is no number is
// skipped.
QList<int> ParseDoorList(const QString& text);

// The one warning for the panels (numbered from 1) that have no door ticked.
QString EmptyPanelsText(const QList<int>& panelNumbers);

// "Проходы": up to four panels, each with the latest passes at its own doors
// and the person's photo.
class TfmPass : public QWidget {
    Q_OBJECT
public:
    explicit TfmPass(QWidget* parent = nullptr);
    ~TfmPass() override;

    static constexpr int PanelCount = 4;
    struct Panel {
        QTabWidget* RzPageControl = nullptr;
        QLabel* laName = nullptr;
        TMyDBImage* photo = nullptr;
        QLabel* laFirm = nullptr;
        QLabel* laPos = nullptr;
        QLabel* laDate = nullptr;
        QLabel* laCtrl = nullptr;
        QLabel* laEvent = nullptr;
        QToolButton* btnOlder = nullptr;
        QToolButton* btnNewer = nullptr;
        TCheckTree* tvReaders = nullptr;
        dbkit::DataSet* quUser = nullptr;
        QList<int> readerIds; // the doors its query reads
        QList<int> stored;    // the doors read from sview.ini
        qint64 lastLogId = 0; // the newest pass it showed
        bool opened = false;
    };
    std::array<Panel, PanelCount> panels;

    QToolBar* RzToolbar1;
    QToolButton* Button1;
    QToolButton* BtnZoomOut;
    QToolButton* BtnZoomIn;
    QToolButton* bbAccess;
    QToolButton* bbClose;
    QLineEdit* edNum;
    QCheckBox* chbCover;
    QMenu* PopupMenu1;
    TFormActions* formActions;

    // A pass or alarm arrived: each open panel takes in its new passes only.
    // Returns whether a panel got one.
    bool CheckPasses();
    // (Re)opens the visible panels' queries on their ticked doors.
    void OpenPanels();
    void LoadSettings();
    void SaveSettings();
    void Button1Click();
    void BtnZoomInClick();
    void BtnZoomOutClick();
    void bbAccessClick();
    void bbCloseClick();
    void edNumChange();
    // Shows an older (step 1) or newer (step -1) pass of the panel.
    void StepPanel(int panel, int step);

    int visiblePanels() const { return visible_; }

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void buildPanel(int i, QHBoxLayout* row);
    void showRow(int i);
    void setFonts(int nameSize, int otherSize);
    bool openPanel(int i);
    int visible_ = 4;
    int nameFont_ = 10;
    int otherFont_ = 8;
    TNewRowsTracker live_{"event_log", "log_id"}; // what the panels have still to read
};

extern TfmPass* fmPass;

void ShowPassForm();
// The window and its live refresh, for the registry.
void RegisterPassWindow();
