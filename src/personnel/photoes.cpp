/*
 * Manages the stored pictures: shows the rows of photoes as a grid of thumbnails, adds pictures
 * from a file, the clipboard or the webcam, and deletes one picture or the unused ones. The list
 * is read without picture bytes; when a cell is painted, the model asks the thumbnail cache, which
 * queues the id, reads the bytes in small batches and decodes them on the thread pool. The result
 * returns to the GUI thread, enters the cache and repaints its cell. Adding ends in store(), and
 * after a change openList() re-reads the list first and the model second. The same window class
 * serves as the manager, held in fmPhoto, and as the picker inside ChoosePhoto.
 */
#include "photoes.h"

#include "PopupUnder.h"
#include "FileDialogs.h"
#include "DataSet.h"
#include "Icons.h"
#include "MessageBox.h"
#include "ModalRunner.h"
#include "MyDBImage.h"
#include "Query.h"
#include "Transaction.h"
#include "fmDM.h"
#include "actionbuttons.h"
#include "activation.h"
#include "globalex.h"
#include "saveruns.h"
#include "formhelpers.h"
#include "operlog.h"
#include "registry.h"
#include "rights.h"
#include "session.h"
#include "theme.h"
#include "picturedata.h"
#include "webcam.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRunnable>
#include <QTableView>
#include <QThreadPool>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmPhoto* fmPhoto = nullptr;

namespace {
const QString FormName = QStringLiteral("fmPhoto");
// Height in pixels of the caption strip under a picture. The delegate's layout and the size
// thumbnails are decoded to both depend on it.
const int LabelHeight = 20;

// The base text of the lists, without the pictures' bytes.
const QString ListBase = QStringLiteral(
    "select ph.photo_id, ph.date_record, ph.oper_id, u.user_fam, c.ctrl_name,  case when u.user_fam is null "
    "then c.ctrl_name else u.user_fam end nnn  from photoes ph left join users u on ph.photo_id=u.photo_id  "
    "left join controllers c on ph.photo_id=c.photo_id  where ph.photo_id>0 ");
// Ends in an unfinished having clause: PhotoListSql completes it with "is null" or "is not null".
// The case expression repeats the one behind nnn in ListBase, so the two have to change together.
const QString ListGroup = QStringLiteral(
    " group by ph.photo_id, ph.date_record, ph.oper_id, u.user_fam, c.ctrl_name, case when u.user_fam is null then c.ctrl_name else u.user_fam end  having case when u.user_fam "
    "is null then c.ctrl_name else u.user_fam end ");
} // namespace

// Builds the list for one view. The caption nnn is the surname of a user with the picture, else
// the name of a controller with it; Owned and Unowned split the pictures by whether that caption
// is null. A picture used by two people with different surnames gives two rows.
QString PhotoListSql(TPhotoView view)
{
    switch (view) {
    case TPhotoView::All:
        return ListBase + " order by nnn ";
    case TPhotoView::Owned:
        return ListBase + ListGroup + "is not null  order by nnn ";
    case TPhotoView::Unowned:
        return ListBase + ListGroup + "is null  order by nnn ";
    }
    return {};
}

// Removes a picture together with the references to it, in the history tables too. The references
// are set to 0, the value for no picture, in the same transaction as the delete, so a failure
// leaves neither half done.
void DeletePhoto(int photoId)
{
    dbkit::TransactionGuard guard(DM->trWrite);
    static const char* const owners[] = {"users", "firms", "users_h", "firms_h", "controllers_h", "controllers"};
    const dbkit::Params p = dbkit::Params({{"photo_id", photoId}});
    // Table names cannot be bound as parameters, so they come from the fixed list above; the id
    // itself is bound.
    for (const char* t : owners)
        dbkit::execSql(DM->IBDB, DM->trWrite, QString("update %1 set photo_id=0 where photo_id=:photo_id").arg(t),
                       p);
    // Raises an error when the picture row is already gone, which also undoes the updates above
    // because the commit is not reached.
    ExpectRowsAffected(dbkit::execSql(DM->IBDB, DM->trWrite, "delete from photoes where photo_id=:photo_id", p));
    guard.commit();
}

// Deletes the pictures that no user, firm or controller refers to, now or in the history tables,
// and returns how many went. This is stricter than the Unowned view, which looks only at user and
// controller names: a picture used only by a firm is listed there but stays here. Finding nothing
// to delete is a normal result of 0, not an error.
int PurgeUnusedPhotos()
{
    dbkit::TransactionGuard guard(DM->trWrite);
    const int gone = int(dbkit::execSql(
        DM->IBDB, DM->trWrite,
        "delete from photoes ph where ph.photo_id>0 "
        "and not exists (select 1 from users u where u.photo_id=ph.photo_id and u.photo_id>0) "
        "and not exists (select 1 from users_h u where u.photo_id=ph.photo_id and u.photo_id>0) "
        "and not exists (select 1 from firms f where f.photo_id=ph.photo_id and f.photo_id>0) "
        "and not exists (select 1 from firms_h f where f.photo_id=ph.photo_id and f.photo_id>0) "
        "and not exists (select 1 from controllers c where c.photo_id=ph.photo_id and c.photo_id>0) "
        "and not exists (select 1 from controllers_h c where c.photo_id=ph.photo_id and c.photo_id>0)"));
    guard.commit();
    return gone;
}

// ---------------------------------------------------------------- thumbnails

namespace {
// Thumbnails fetched per event-loop turn: a few reads of a picture's bytes
// keep each turn short while the operator scrolls.
const int FetchPerTurn = 4;
// Thumbnails kept, in kilobytes of decoded pixels.
const int CacheKb = 48 * 1024;

// Turns the bytes of one picture into a thumbnail on a pool thread. It holds its own bytes, size
// and callback and touches no widget or cache. The pool deletes the task after run(), so nobody
// may keep a pointer to it.
class DecodeTask : public QRunnable {
public:
    DecodeTask(QByteArray bytes, QSize size, std::function<void(const QImage&)> done)
        : bytes_(std::move(bytes)), size_(size), done_(std::move(done))
    {
    }
    void run() override
    {
        QImage image;
        // Scaling keeps the proportions inside the given size: a 400x300 picture in a 200x100 box
        // becomes 133x100. The image stays null when the bytes are empty or cannot be decoded.
        if (PictureKind(bytes_) != TPictureKind::None && image.loadFromData(bytes_))
            image = image.scaled(size_, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                        .convertToFormat(QImage::Format_RGB32);
        // Runs on the pool thread, and for a failed decode as well. Without that call the id would
        // stay in busy_ and its panel would wait forever.
        done_(image);
    }

private:
    QByteArray bytes_;
    QSize size_;
    std::function<void(const QImage&)> done_;
};
} // namespace

TPhotoThumbs::TPhotoThumbs(const QSize& size, QObject* parent)
    : QObject(parent), size_(size), alive_(std::make_shared<bool>(true))
{
    // Costs are counted in kilobytes, so the limit and the cost given in decoded() must keep the
    // same unit.
    cache_.setMaxCost(CacheKb);
    tr_ = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
}

TPhotoThumbs::~TPhotoThumbs()
{
    // Decodes still running find this gone and drop their result.
    *alive_ = false;
    // An exception leaving a destructor would end the program, so a failed commit is caught here.
    try {
        if (tr_->isActive())
            tr_->commit();
    } catch (const dbkit::DbError&) {
        // A read-only transaction has nothing to lose.
    }
}

// Answers at once: the cached image, or null after making sure the id is on its way, with ready()
// announcing it later. The pointer belongs to the cache, which may drop the image at a later
// insert, so a caller should copy the image and not keep the pointer.
const QImage* TPhotoThumbs::thumbnail(int photoId)
{
    if (const QImage* image = cache_.object(photoId))
        return image;
    // An id stays in busy_ from the first request until decoded() receives it or fetch() skips it,
    // so repeated paints do not read the same picture twice.
    if (!busy_.contains(photoId)) {
        busy_.insert(photoId);
        queue_.append(photoId);
    } else {
        // Asked again: it is in sight now, serve it first.
        const int at = queue_.indexOf(photoId);
        // The end of the queue is served first. An index of -1 means that the id has left the
        // queue and is being decoded, so there is nothing to move.
        if (at >= 0)
            queue_.move(at, queue_.size() - 1);
    }
    // One queued call is enough for all requests made in the same turn. A painted screen of twelve
    // new pictures posts one fetch(), which then reposts itself until the queue is empty.
    if (!scheduled_) {
        scheduled_ = true;
        QMetaObject::invokeMethod(this, &TPhotoThumbs::fetch, Qt::QueuedConnection);
    }
    return nullptr;
}

void TPhotoThumbs::fetch()
{
    // Cleared before the work starts, so that a request arriving after this turn can schedule the
    // next one.
    scheduled_ = false;
    int fetched = 0;
    dbkit::Query q(DM->IBDB, *tr_);
    // The statement is set once and run again with a new id for each picture of the turn.
    q.setSql("select photo from photoes where photo_id=:photo_id");
    while (!queue_.isEmpty() && fetched < FetchPerTurn) {
        const int id = queue_.takeLast();
        // The panel was scrolled away before its turn came. The id leaves busy_ too, so that the
        // next paint can queue it again; skipped ids do not count towards the limit of the turn.
        if (wanted_ && !wanted_(id)) {
            busy_.remove(id);
            continue;
        }
        ++fetched;
        QByteArray bytes;
        try {
            // The transaction stays open while the thumbnails are read:
            // starting and committing one per turn costs the engine a
            // header-page write each time, which stalls scrolling.
            if (!tr_->isActive())
                tr_->start();
            q.setParam("photo_id", id);
            q.exec();
            if (!q.eof())
                bytes = q.value(0).toByteArray();
            q.close();
        } catch (const dbkit::DbError& e) {
            // The loop goes on with empty bytes. They decode to a null image, which is cached like
            // any other, so the panel shows "No data" and is not read again at each repaint.
            AddOperLog(olError, FormName + " " + e.message(), WorkstationName);
        }
        std::weak_ptr<bool> alive = alive_;
        QPointer<TPhotoThumbs> self(this);
        QThreadPool::globalInstance()->start(new DecodeTask(bytes, size_, [=](const QImage& image) {
            if (alive.expired())
                return;
            // The callback is on a pool thread, while the cache, busy_ and the ready signal belong
            // to the GUI thread. The call is therefore queued to qApp, and self is tested only
            // there, where the object is also destroyed.
            QMetaObject::invokeMethod(
                qApp,
                [=] {
                    if (self)
                        self->decoded(id, image);
                },
                Qt::QueuedConnection);
        }));
    }
    // Leaves the rest for another turn, so that input and painting get their chance between
    // batches.
    if (!queue_.isEmpty()) {
        scheduled_ = true;
        QMetaObject::invokeMethod(this, &TPhotoThumbs::fetch, Qt::QueuedConnection);
    }
}

void TPhotoThumbs::decoded(int photoId, const QImage& image)
{
    busy_.remove(photoId);
    // The cache owns the copy. Its cost is the size in kilobytes: 160x120 pixels of 4 bytes are
    // 76800 bytes and cost 75. A null image has no bytes and is counted as 1, so failed pictures
    // also use up the limit.
    cache_.insert(photoId, new QImage(image), std::max<qsizetype>(1, image.sizeInBytes() / 1024));
    emit ready(photoId);
}

// Blocks until no thumbnail is queued or being decoded. Waiting for the pool is not enough:
// finished images sit in the event queue until processEvents() delivers them to decoded(), and
// repaints during that call may ask for more. To be called on the GUI thread; it waits for the
// other tasks of the global pool as well.
void TPhotoThumbs::waitIdle()
{
    for (;;) {
        QThreadPool::globalInstance()->waitForDone();
        QCoreApplication::processEvents();
        if (queue_.isEmpty() && busy_.isEmpty())
            return;
        fetch();
    }
}

// Derived from the rounded cache costs, so it is an estimate: a null image counts as 1024 bytes.
size_t TPhotoThumbs::memoryUsed() const { return size_t(cache_.totalCost()) * 1024; }

// ---------------------------------------------------------------- model

TPhotoModel::TPhotoModel(dbkit::DataSet* list, TPhotoThumbs* thumbs, QObject* parent)
    : QAbstractTableModel(parent), list_(list), thumbs_(thumbs)
{
    // Repaints one cell, and only its picture. If the list was re-read meanwhile and no longer
    // holds the id, the index is invalid and nothing is sent.
    connect(thumbs_, &TPhotoThumbs::ready, this, [this](int id) {
        const QModelIndex at = indexOfPhoto(id);
        if (at.isValid())
            emit dataChanged(at, at, {Qt::DecorationRole});
    });
}

void TPhotoModel::reload()
{
    // Thumbnails stay: a picture's bytes never change under its id, and ids
    // are not reused, so a reload reads only the pictures not yet seen.
    beginResetModel();
    // The count and the id map are copies taken here. They have to be refreshed after each
    // reopening of the list, since the cell arithmetic below relies on them.
    count_ = list_->isOpen() ? list_->rowCount() : 0;
    rowOfId_.clear();
    for (int r = 0; r < count_; ++r)
        rowOfId_.insert(list_->value(r, "photo_id").toInt(), r);
    endResetModel();
}

int TPhotoModel::rowCount(const QModelIndex& parent) const
{
    // Rounds up so that a last row that is not full still counts: with 4 columns, 9 pictures give
    // (9 + 3) / 4 = 3 rows.
    return parent.isValid() ? 0 : (count_ + Columns - 1) / Columns;
}

int TPhotoModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : Columns; }

// Maps a grid cell to its row in the list, left to right and then down: with 4 columns, cell (2,
// 1) is row 9. Cells after the last picture give -1, which the other methods and the delegate take
// as an empty cell.
int TPhotoModel::listRow(const QModelIndex& index) const
{
    if (!index.isValid())
        return -1;
    const int r = index.row() * Columns + index.column();
    return r < count_ ? r : -1;
}

QModelIndex TPhotoModel::indexOfListRow(int row) const
{
    return row >= 0 && row < count_ ? index(row / Columns, row % Columns) : QModelIndex();
}

// An unknown id, 0 included, gives an invalid index; LocatePhoto relies on that to do nothing.
QModelIndex TPhotoModel::indexOfPhoto(int photoId) const
{
    const auto it = rowOfId_.constFind(photoId);
    return it == rowOfId_.constEnd() ? QModelIndex() : indexOfListRow(*it);
}

Qt::ItemFlags TPhotoModel::flags(const QModelIndex& index) const
{
    // The empty cells at the end of the last row can be neither selected nor made current.
    return listRow(index) < 0 ? Qt::NoItemFlags : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant TPhotoModel::data(const QModelIndex& index, int role) const
{
    const int r = listRow(index);
    if (r < 0)
        return {};
    switch (role) {
    case PhotoIdRole:
        return list_->value(r, "photo_id");
    case OwnerRole:
    case Qt::DisplayRole:
        return list_->value(r, "nnn").toString();
    // Asking for the decoration is what starts the loading. An invalid variant means not loaded
    // yet, while a valid variant holding a null image means that the picture could not be read;
    // paint() tells the two apart.
    case Qt::DecorationRole:
        if (const QImage* image = thumbs_->thumbnail(list_->value(r, "photo_id").toInt()))
            return *image;
        return QVariant();
    default:
        return {};
    }
}

void TPhotoDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // The cast holds only while the view uses TPhotoModel directly; a proxy model in between would
    // break it.
    const auto* model = static_cast<const TPhotoModel*>(index.model());
    if (model->listRow(index) < 0)
        return;
    p->save();
    const QRect panel = option.rect.adjusted(2, 2, -2, -2);
    const bool selected = option.state & QStyle::State_Selected;
    p->fillRect(panel, option.palette.base());
    p->setPen(selected ? QPen(option.palette.highlight(), 2) : QPen(option.palette.mid(), 1));
    p->drawRect(panel);
    // Leaves the caption strip free. With the panel's bottom at y=100 the picture area ends at 80,
    // and the caption takes 81 to 98, clear of the frame.
    const QRect picArea = panel.adjusted(3, 3, -3, -LabelHeight);
    const QVariant pic = index.data(Qt::DecorationRole);
    // Draws the picture, or "No data" for one that failed to load; while it is still loading the
    // area stays blank until ready() causes a repaint.
    if (pic.isValid() && !pic.value<QImage>().isNull()) {
        const QImage image = pic.value<QImage>();
        p->drawImage(ProportionalRect(picArea, image.size()), image);
    } else if (pic.isValid()) {
        p->setPen(option.palette.text().color());
        p->drawText(picArea, Qt::AlignCenter, "No data");
    }
    const QRect label(panel.left() + 3, panel.bottom() - LabelHeight + 1, panel.width() - 6, LabelHeight - 2);
    p->setPen(option.palette.text().color());
    p->drawText(label, Qt::AlignCenter, option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                                      label.width()));
    p->restore();
}

QSize TPhotoDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return {TfmPhoto::PanelWidth, TfmPhoto::PanelHeight};
}

// ---------------------------------------------------------------- window

TfmPhoto::TfmPhoto(bool picker, QWidget* parent) : QWidget(parent), picker_(picker)
{
    setObjectName(FormName);
    setWindowTitle("Менеджер изображений");
    // The picker belongs to the dialog in ChoosePhoto, which reads the choice after the dialog has
    // closed, so it must not delete itself.
    if (!picker)
        setAttribute(Qt::WA_DeleteOnClose);
    auto* lay = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    formActions = new TFormActions(this, FormName);
    AddToolButtons(bar, formActions,
                   {{"bbAdd", "Добавить изображение", "list-add", TFuncFlag::Insert, [this] { bbAddClick(); },
                     &bbAdd, Qt::Key_Insert},
                    {"bbDel", "Удалить изображение", "edit-delete", TFuncFlag::Delete, [this] { bbDelClick(); },
                     &bbDel, Qt::Key_Delete},
                    {"bbRefresh", "Обновить", "view-refresh", {}, [this] { bbRefreshClick(); }, &bbRefresh},
                    {"bbClose", "Закрыть окно", "window-close", {}, [this] { bbCloseClick(); }, &bbClose}});
    lay->addWidget(bar);
    // Each way of adding is checked against the right as it runs.
    pmAdd = new QMenu(this);
    pmAdd->addAction(formActions->add("miFile", "загрузить из файла", TFuncFlag::Insert, [this] { miFileClick(); }));
    pmAdd->addAction(
        formActions->add("miPaste", "вставить из буфера", TFuncFlag::Insert, [this] { miPasteClick(); }));
    pmAdd->addAction(
        formActions->add("miWebCam", "с веб-камеры", TFuncFlag::Insert, [this] { miWebCamClick(); }));
    // Icons are assigned by position, so the order of the three actions added above matters.
    pmAdd->actions().at(0)->setIcon(ThemeIcon("document-open"));
    pmAdd->actions().at(1)->setIcon(ThemeIcon("edit-paste"));
    pmAdd->actions().at(2)->setIcon(ThemeIcon("camera-photo"));

    trPhoto = std::make_unique<dbkit::Transaction>(DM->IBDB, dbkit::Transaction::ReadCommittedRead);
    quPhoto = new dbkit::DataSet(DM->IBDB, *trPhoto, this);
    // The width matches the picture area in paint(): margins of 2 and 3 pixels on both sides take
    // 10. A change of the margins there needs a change here, or pictures are scaled a second time
    // when drawn.
    thumbs = new TPhotoThumbs(QSize(PanelWidth - 10, PanelHeight - LabelHeight - 8), this);
    model = new TPhotoModel(quPhoto, thumbs, this);

    DBCtrlGrid1 = new QTableView(this);
    DBCtrlGrid1->setObjectName("DBCtrlGrid1");
    DBCtrlGrid1->setModel(model);
    DBCtrlGrid1->setItemDelegate(new TPhotoDelegate(DBCtrlGrid1));
    DBCtrlGrid1->horizontalHeader()->hide();
    DBCtrlGrid1->verticalHeader()->hide();
    DBCtrlGrid1->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBCtrlGrid1->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    DBCtrlGrid1->horizontalHeader()->setDefaultSectionSize(PanelWidth);
    DBCtrlGrid1->verticalHeader()->setDefaultSectionSize(PanelHeight);
    DBCtrlGrid1->setShowGrid(false);
    DBCtrlGrid1->setSelectionMode(QAbstractItemView::SingleSelection);
    DBCtrlGrid1->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    DBCtrlGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBCtrlGrid1->setMinimumWidth(PanelWidth * TPhotoModel::Columns + 24);
    lay->addWidget(DBCtrlGrid1, 1);
    // Only the panels in sight, or about to be, are worth reading.
    thumbs->setWanted([this](int id) {
        const QModelIndex at = model->indexOfPhoto(id);
        if (!at.isValid())
            return false;
        // One row above and below the visible ones is included: with rows 5 to 7 in sight, rows 4
        // to 8 are read. rowAt() gives -1 below the last row, so a negative bottom means that the
        // list ends in sight and there is no lower limit.
        const int top = DBCtrlGrid1->rowAt(0);
        const int bottom = DBCtrlGrid1->rowAt(DBCtrlGrid1->viewport()->height() - 1);
        return at.row() >= top - 1 && (bottom < 0 || at.row() <= bottom + 1);
    });
    connect(DBCtrlGrid1->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& now) {
                // Keeps the data set's current row in step with the grid; an empty cell leaves it
                // where it was.
                const int r = model->listRow(now);
                if (r >= 0)
                    quPhoto->setCurrentRow(r);
            });
    connect(DBCtrlGrid1, &QTableView::doubleClicked, this, [this] {
        if (picker_)
            bbOKClick();
    });

    auto* bottom = new QHBoxLayout;
    laCount = new QLabel(this);
    laCount->setObjectName("laCount");
    bottom->addWidget(laCount);
    bottom->addSpacing(12);
    rbAllTime = new QRadioButton("Все", this);
    rbAllTime->setObjectName("rbAllTime");
    RzRadioButton1 = new QRadioButton("Только \"чьи-то\"", this);
    RzRadioButton1->setObjectName("RzRadioButton1");
    RzRadioButton2 = new QRadioButton("Только \"ничьи\"", this);
    RzRadioButton2->setObjectName("RzRadioButton2");
    // The handlers listen to clicked, which setChecked() does not emit, so this does not start a
    // query while the window is being built.
    RzRadioButton1->setChecked(true);
    for (auto* rb : {rbAllTime, RzRadioButton1, RzRadioButton2})
        bottom->addWidget(rb);
    ConnectGuarded(rbAllTime, &QRadioButton::clicked, this, [this] { RadioClick(TPhotoView::All); });
    ConnectGuarded(RzRadioButton1, &QRadioButton::clicked, this, [this] { RadioClick(TPhotoView::Owned); });
    ConnectGuarded(RzRadioButton2, &QRadioButton::clicked, this, [this] { RadioClick(TPhotoView::Unowned); });
    bottom->addStretch(1);
    bbCancel = new QPushButton(ThemeIcon("edit-clear"), "Удалить \"ничьи\" изображения", this);
    bbCancel->setObjectName("bbCancel");
    formActions->bindButton(bbCancel,
                            formActions->add("bbCancel", bbCancel->text(), TFuncFlag::Delete, [this] { bbCancelClick(); }));
    bottom->addWidget(bbCancel);
    bbOK = new QPushButton(ThemeIcon("dialog-ok"), "Выбрать", this);
    bbOK->setObjectName("bbOK");
    bbOK->setVisible(picker_);
    connect(bbOK, &QPushButton::clicked, this, &TfmPhoto::bbOKClick);
    bottom->addWidget(bbOK);
    bottom->addSpacing(30);
    lay->addLayout(bottom);

    // A hidden widget that only receives the frame from the webcam window.
    WebCamTarget = new TMyDBImage(this);
    WebCamTarget->hide();

    resize(PanelWidth * TPhotoModel::Columns + 60, PanelHeight * 3 + 110);
    ApplyTheme(this);
    // Sets the statement without running it; the first activation opens the list.
    quPhoto->setSelectSql(PhotoListSql(view_));
    // In a frame every activation re-reads the list; the picker reads it
    // once, when it first shows.
    activationHook = CallOnActivation(this, [this] {
        if (!picker_ || !quPhoto->isOpen())
            FormActivate();
    });
}

TfmPhoto::~TfmPhoto()
{
    // A picker is also a TfmPhoto, and closing it must not clear the pointer to a manager window
    // that is open at the same time.
    if (fmPhoto == this)
        fmPhoto = nullptr;
}

void TfmPhoto::SetVisButtons() { formActions->apply(); }

// Re-reads the list for a view and selects its first picture; callers that want another one call
// LocatePhoto afterwards. Database errors pass through to the caller.
void TfmPhoto::openList(TPhotoView view, const QString& countText)
{
    view_ = view;
    quPhoto->close();
    quPhoto->setSelectSql(PhotoListSql(view));
    quPhoto->open();
    // All rows have to be loaded before reload(), which copies the row count and the ids.
    quPhoto->fetchAll();
    model->reload();
    laCount->setText(countText + QString::number(quPhoto->rowCount()));
    if (quPhoto->rowCount() > 0)
        DBCtrlGrid1->setCurrentIndex(model->indexOfListRow(0));
    freshList_ = true;
    // Clears the flag in the next event-loop turn, so only an activation that comes together with
    // this read skips its own.
    QTimer::singleShot(0, this, [this] { freshList_ = false; });
}

void TfmPhoto::FormActivate()
{
    try {
        SetVisButtons();
        // Shown and activated in one go: the list just read is current.
        if (freshList_)
            return;
        // Remembered before the re-read because openList moves the selection to the first row.
        const int id = CurrentPhotoId();
        openList(view_, "Всего изображений: ");
        LocatePhoto(id);
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
        ShowMessage(DbErrorText(err), MessageKind::Error);
    }
}

int TfmPhoto::CurrentPhotoId() const
{
    const int r = model->listRow(DBCtrlGrid1->currentIndex());
    // 0 stands for no picture: the listed ids are above 0, so callers can simply test for it.
    return r < 0 || !quPhoto->isOpen() ? 0 : quPhoto->value(r, "photo_id").toInt();
}

void TfmPhoto::LocatePhoto(int photoId)
{
    const QModelIndex at = model->indexOfPhoto(photoId);
    if (!at.isValid())
        return;
    DBCtrlGrid1->setCurrentIndex(at);
    DBCtrlGrid1->scrollTo(at);
}

void TfmPhoto::RadioClick(TPhotoView view)
{
    try {
        openList(view, "Число изображений: ");
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
        ShowMessage(DbErrorText(err), MessageKind::Error);
    }
}

void TfmPhoto::bbAddClick() { PopupUnder(pmAdd, bbAdd); }

// The common end of all ways of adding: saves the bytes, logs the new id and shows the picture in
// the list. A failed save returns false and leaves the list alone.
bool TfmPhoto::store(const QByteArray& bytes)
{
    int id = 0;
    const bool done = RunSave(
        this,
        [&] { id = InsertPhoto(bytes); },
        "Изображение не сохранено.");
    if (!done)
        return false;
    AddOperLog(olAdded, "Добавлено изображение " + QString::number(id), WorkstationName);
    try {
        openList(view_, "Всего изображений: ");
        // When the current view does not list the new picture, the first row stays selected.
        LocatePhoto(id);
    } catch (const dbkit::DbError& err) {
        // The picture is already saved at this point, so a failed re-read is only logged and the
        // result is still true.
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
    return true;
}

bool TfmPhoto::AddPhotoFile(const QString& fileName)
{
    const QByteArray bytes = PictureFileBytes(fileName);
    if (bytes.isEmpty())
        return false;
    return store(bytes);
}

bool TfmPhoto::AddPhotoImage(const QImage& image, const QString& tooLarge)
{
    if (image.isNull())
        return false;
    const QByteArray bytes = BitmapBytes(image);
    if (bytes.isEmpty()) {
        ShowMessage("Формат не поддерживается", MessageKind::Warning);
        return false;
    }
    // The limit applies to the encoded bytes, not to the pixel dimensions; a picture of exactly
    // MaxPhotoFileSize still passes.
    if (bytes.size() > MaxPhotoFileSize) {
        ShowMessage(tooLarge, MessageKind::Warning);
        return false;
    }
    return store(bytes);
}

void TfmPhoto::miFileClick()
{
    const QString file = ChooseOpenFile(
        this, "Добавить изображение", QString(),
        "Файлы рисунков *.bmp, *.jpg, *.jpeg (*.bmp *.BMP *.jpg *.JPG *.jpeg *.JPEG)");
    if (!file.isEmpty())
        AddPhotoFile(file);
}

void TfmPhoto::miPasteClick()
{
    const QMimeData* mime = QApplication::clipboard()->mimeData();
    const QImage image = mime && mime->hasImage() ? qvariant_cast<QImage>(mime->imageData()) : QImage();
    if (image.isNull()) {
        ShowMessage("Буфер обмена пуст", MessageKind::Warning);
        return;
    }
    AddPhotoImage(image, "Размер изображения слишком велик.");
}

void TfmPhoto::miWebCamClick()
{
    // Cleared first, so that a frame left from an earlier capture cannot be stored again.
    WebCamTarget->setPicture(QImage());
    TPictureChange state = TPictureChange::Unchanged;
    ShowWebCamForm(state, WebCamTarget);
    // Only a captured frame becomes a picture row.
    if (state == TPictureChange::New && !WebCamTarget->picture().isNull())
        AddPhotoImage(WebCamTarget->picture(), "Размер изображения слишком велик.");
}

void TfmPhoto::bbDelClick()
{
    const int id = CurrentPhotoId();
    if (!id)
        return;
    const int r = model->listRow(DBCtrlGrid1->currentIndex());
    // The neighbour's id is taken while the deleted row is still listed, so that the selection can
    // move to it: deleting row 5 selects the picture of row 4. For the first row it is 0, and
    // openList's choice of the first row stands.
    const int before = r > 0 ? quPhoto->value(r - 1, "photo_id").toInt() : 0;
    if (!AskYesNo("Удалить изображение? Оно будет убрано у всех сотрудников, фирм и контроллеров."))
        return;
    const bool done = RunSave(
        this,
        [&] { DeletePhoto(id); },
        "Не удается удалить изображение");
    if (!done)
        return;
    AddOperLog(olDeleted, "Удалено изображение " + QString::number(id), WorkstationName);
    try {
        openList(view_, "Всего изображений: ");
        LocatePhoto(before);
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmPhoto::bbCancelClick()
{
    if (!AskYesNo("Удалить все изображения, которые никому не принадлежат?"))
        return;
    int count = 0;
    const bool done = RunSave(
        this,
        [&] { count = PurgeUnusedPhotos(); },
        "Не удается удалить изображения");
    if (!done)
        return;
    AddOperLog(olDeleted, "Удалены \"ничьи\" изображения: " + QString::number(count), WorkstationName);
    try {
        openList(view_, "Всего изображений: ");
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
    }
}

void TfmPhoto::bbRefreshClick()
{
    // Unlike FormActivate this does not look at freshList_, so the button re-reads the list
    // whenever it is pressed.
    const int id = CurrentPhotoId();
    try {
        openList(view_, "Всего изображений: ");
        LocatePhoto(id);
    } catch (const dbkit::DbError& err) {
        AddOperLog(olError, objectName() + " " + err.message(), WorkstationName);
        ShowMessage(DbErrorText(err), MessageKind::Error);
    }
}

void TfmPhoto::bbOKClick()
{
    const int id = CurrentPhotoId();
    if (!id)
        return;
    // The result is stored before accept(), because ChoosePhoto reads both fields as soon as the
    // dialog's loop ends.
    ChosenPhotoId = id;
    Chosen = true;
    if (auto* dialog = qobject_cast<QDialog*>(window()))
        dialog->accept();
}

void TfmPhoto::bbCloseClick()
{
    if (picker_) {
        // Chosen stays false here, so ChoosePhoto returns 0.
        if (auto* dialog = qobject_cast<QDialog*>(window()))
            dialog->reject();
        return;
    }
    CloseMdiChild(this);
}

void TfmPhoto::closeEvent(QCloseEvent* e)
{
    quPhoto->close();
    QWidget::closeEvent(e);
}

void ShowPhotoForm()
{
    // Reuses an open manager window; the destructor resets fmPhoto, so a new one is made after it
    // was closed.
    if (!fmPhoto)
        fmPhoto = new TfmPhoto;
    AddOperLog(olAction, "Просмотр менеджера изображений", WorkstationName);
    ShowAsOwnWindow(fmPhoto);
    NotifyWindowShown(FormName);
}

int ChoosePhoto()
{
    AddOperLog(olAction, "Выбор фото", WorkstationName);
    // A picker of its own: the manager may be open as an ordinary window
    // at the same time, and choosing from it must still work.
    QDialog dialog;
    dialog.setObjectName("fmPhotoChoose");
    dialog.setWindowTitle("Менеджер изображений");
    auto* lay = new QVBoxLayout(&dialog);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* picker = new TfmPhoto(true, &dialog);
    lay->addWidget(picker);
    dialog.resize(picker->size());
    RunModal(&dialog);
    // The picker is a child of the local dialog, so its fields have to be read before this
    // function returns. The result is 0 when nothing was chosen.
    return picker->Chosen ? picker->ChosenPhotoId : 0;
}
