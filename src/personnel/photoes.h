#pragma once

#include "activation.h"
#include "pictures.h"

#include <QAbstractTableModel>
#include <QCache>
#include <QHash>
#include <QSet>
#include <QImage>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTableView;
class QToolButton;
class TFormActions;
class TMyDBImage;
namespace dbkit {
class DataSet;
class Transaction;
}

// The three lists of the manager: every picture, those somebody owns, and
// those nobody owns.
enum class TPhotoView { All, Owned, Unowned };

// The list statement of a view. The pictures' bytes are not in it: the
// thumbnails read them as they come into sight.
QString PhotoListSql(TPhotoView view);

// Detaches the picture from every employee, firm and controller and their
// versions, then deletes it; in trWrite, committed.
void DeletePhoto(int photoId);
// Deletes every picture nobody refers to (id 0 stays); in trWrite,
// committed. Returns how many went.
int PurgeUnusedPhotos();

// Thumbnails of the manager's panels, read and decoded as the panels come
// into sight: the bytes are read a few at a time between event-loop turns,
// and decoded and scaled on worker threads, so scrolling never waits for
// them. The most recently asked for are served first; those no longer
// wanted (scrolled away) are dropped.
class TPhotoThumbs : public QObject {
    Q_OBJECT
public:
    TPhotoThumbs(const QSize& size, QObject* parent = nullptr);
    ~TPhotoThumbs() override;

    // The thumbnail when it is ready (a null image for a picture that does
    // not decode); nullptr while it is not, and then it is asked for.
    const QImage* thumbnail(int photoId);
    void setWanted(std::function<bool(int)> wanted) { wanted_ = std::move(wanted); }
    // Waits for every asked-for thumbnail (tests, benchmarks).
    void waitIdle();
    size_t memoryUsed() const;

signals:
    void ready(int photoId);

private:
    void fetch();
    void decoded(int photoId, const QImage& image);

    QSize size_;
    QCache<int, QImage> cache_;
    QList<int> queue_;
    QSet<int> busy_; // asked for and not yet ready
    bool scheduled_ = false;
    std::unique_ptr<dbkit::Transaction> tr_;
    std::function<bool(int)> wanted_;
    std::shared_ptr<bool> alive_;
};

// The pictures in rows of three panels.
class TPhotoModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int Columns = 3;
    enum Roles { PhotoIdRole = Qt::UserRole + 1, OwnerRole };

    TPhotoModel(dbkit::DataSet* list, TPhotoThumbs* thumbs, QObject* parent = nullptr);
    void reload();
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Position in the list of a panel, -1 for an empty panel.
    int listRow(const QModelIndex& index) const;
    QModelIndex indexOfListRow(int row) const;
    QModelIndex indexOfPhoto(int photoId) const;

private:
    dbkit::DataSet* list_;
    TPhotoThumbs* thumbs_;
    int count_ = 0;
    QHash<int, int> rowOfId_;
};

// A panel: the picture scaled into its area ("No data" when there is none)
// and its owner's name below.
class TPhotoDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override;
};

// "Менеджер изображений": the image store's pictures, adding from a file,
// the clipboard or the webcam, deleting, purging those nobody owns; also
// the picker of a picture.
class TfmPhoto : public QWidget {
    Q_OBJECT
public:
    explicit TfmPhoto(bool picker = false, QWidget* parent = nullptr);
    ~TfmPhoto() override;

    static constexpr int PanelWidth = 233;
    static constexpr int PanelHeight = 160;

    std::unique_ptr<dbkit::Transaction> trPhoto;
    dbkit::DataSet* quPhoto;
    TPhotoThumbs* thumbs;
    TPhotoModel* model;
    QTableView* DBCtrlGrid1;
    QToolButton* bbAdd;
    QToolButton* bbDel;
    QToolButton* bbRefresh;
    QToolButton* bbClose;
    QMenu* pmAdd;
    QLabel* laCount;
    QPushButton* bbOK;     // "Выбрать"
    QPushButton* bbCancel; // purge of the pictures nobody owns
    QRadioButton* rbAllTime;
    QRadioButton* RzRadioButton1;
    QRadioButton* RzRadioButton2;
    // Receives a webcam frame before it is stored.
    TMyDBImage* WebCamTarget;

    TFormActions* formActions;
    int ChosenPhotoId = 0;
    bool Chosen = false;

    void SetVisButtons();
    // The current picture's id, 0 when none.
    int CurrentPhotoId() const;
    void LocatePhoto(int photoId);

    void bbAddClick();
    void miFileClick();
    void miPasteClick();
    void miWebCamClick();
    void bbDelClick();
    void bbRefreshClick();
    void bbCancelClick();
    void bbOKClick();
    void bbCloseClick();
    void RadioClick(TPhotoView view);

    // Stores a picture file's own bytes (the file dialog's result).
    bool AddPhotoFile(const QString& fileName);
    // Stores a picture changed in the program as bitmap data; tooLarge is
    // the message for a bitmap over the size limit.
    bool AddPhotoImage(const QImage& image, const QString& tooLarge);

public slots:
    void FormActivate();

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void openList(TPhotoView view, const QString& countText);
    bool store(const QByteArray& bytes);

    TPhotoView view_ = TPhotoView::Owned;
    bool picker_;
    bool freshList_ = false;

    // Last: it goes first when the window is freed.
    TActivationHook activationHook;
};

extern TfmPhoto* fmPhoto;

void ShowPhotoForm();
// The picker: a picture's id, 0 when none was chosen.
int ChoosePhoto();
