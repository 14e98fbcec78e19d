/*
 * Walks the widgets of a window and gives them palettes, fonts and style sheets built from the
 * theme globals, so ReadTheme has to run before ApplyTheme for the theme file to show. ApplyTheme
 * hands the descendants to themeComponent, which picks the treatment by widget class and Tag;
 * palette changes all go through setColors. Grids also get their sort and wheel handlers here. The
 * tag is read at that moment, so SetComponentTag must come before ApplyTheme.
 */
#include "theme.h"

#include "DataGrid.h"
#include "DataSet.h"
#include "themevalues.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

int ComponentTag(const QObject* component)
{
    return component->property("Tag").toInt();
}

void SetComponentTag(QObject* component, int tag)
{
    component->setProperty("Tag", tag);
}

namespace {

// Gives a Windows-form colour as the "#rrggbb" text style sheets take: 5603424 becomes "#608055".
QString css(int winColor)
{
    return WinColor(winColor).name();
}

// Halfway between a text colour and the form's background.
QColor greyed(const QColor& c)
{
    const QColor form = WinColor(ThemeFormColor);
    // Black text on the default form colour (238, 242, 240) comes out as (119, 121, 120).
    return QColor((c.red() + form.red()) / 2, (c.green() + form.green()) / 2, (c.blue() + form.blue()) / 2);
}

// The theme's colours are for controls in use. A disabled control must look
// disabled: its texts are greyed and a field takes the form's background
// instead of the white of one that can be typed into.
QColor disabledColor(QPalette::ColorRole role, const QColor& c)
{
    switch (role) {
    case QPalette::WindowText:
    case QPalette::ButtonText:
    case QPalette::Text:
        return greyed(c);
    case QPalette::Base:
        return WinColor(ThemeFormColor);
    default:
        return c;
    }
}

// Starts from the widget's present palette, so roles not listed keep their colours and successive
// calls on one widget add up. The disabled group is set apart from the other two because
// disabledColor may change the colour for it.
void setColors(QWidget* w, std::initializer_list<std::pair<QPalette::ColorRole, int>> colors)
{
    QPalette p = w->palette();
    for (const auto& [role, color] : colors) {
        const QColor c = WinColor(color);
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
        p.setColor(QPalette::Disabled, role, disabledColor(role, c));
    }
    w->setPalette(p);
}

// A background only shows on a widget that fills it.
void setBackground(QWidget* w, int color)
{
    setColors(w, {{QPalette::Window, color}});
    w->setAutoFillBackground(true);
}

// Gives one colour to the five shades a style can draw a bevel with, so a raised or sunken frame
// shows as a flat line.
void setBorder(QWidget* w, int color)
{
    setColors(w, {{QPalette::Light, color},
                  {QPalette::Midlight, color},
                  {QPalette::Mid, color},
                  {QPalette::Dark, color},
                  {QPalette::Shadow, color}});
}

// The font of labels, check boxes and buttons, with its text colour.
void setLabelText(QWidget* w)
{
    w->setFont(ThemeLabelFont.font());
    setColors(w, {{QPalette::WindowText, ThemeLabelColor}, {QPalette::ButtonText, ThemeLabelColor}});
}

// The font and colours of edits, lists and trees.
void setFieldText(QWidget* w)
{
    w->setFont(ThemeTextFont.font());
    setColors(w, {{QPalette::Text, ThemeFontColor}, {QPalette::Base, ThemeFieldColor}});
}

// An edit of its own (not the text part of a spin box or a combo box) is
// framed in the theme's border colour; a read-only one shows grey whenever
// it is made so, and a disabled one keeps the form's colour.
void themeEdit(QLineEdit* e)
{
    // ApplyTheme also finds the edits inside spin boxes and combo boxes; a border here would draw
    // a second frame within the outer one.
    const QWidget* owner = e->parentWidget();
    if (qobject_cast<const QAbstractSpinBox*>(owner) || qobject_cast<const QComboBox*>(owner))
        return;
    // The states are left to the style sheet, so a later setReadOnly or setEnabled changes the
    // background without theming again. The disabled rule stands last because it weighs the same
    // as the read-only one: an edit that is both takes the form's colour.
    e->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; background: %2; } "
                                    "QLineEdit:read-only { background: %3; } "
                                    "QLineEdit:disabled { background: %4; }")
                         .arg(css(ThemeBorderColor), css(ThemeFieldColor), RzFrameEdits.readOnlyColor.name(),
                              css(ThemeFormColor)));
}

void themeTable(QTableView* t)
{
    setFieldText(t);
    setBorder(t, ThemeBorderColor);
    // The headers are widgets of their own that match no test in themeComponent, so their colours
    // are set from the table.
    setColors(t->horizontalHeader(), {{QPalette::Button, ThemeFormColor},
                                      {QPalette::Window, ThemeFormColor},
                                      {QPalette::ButtonText, ThemeFontColor},
                                      {QPalette::WindowText, ThemeFontColor}});
    setColors(t->verticalHeader(), {{QPalette::Button, ThemeFormColor}, {QPalette::Window, ThemeFormColor}});
    t->setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(css(ThemeBorderColor)));
}

void themeGrid(DataGrid* g)
{
    themeTable(g);
    g->horizontalHeader()->setFont(ThemeTextFont.font());
    // Tag 0 is also what an untagged grid has, so sorting by the clicked column is the default.
    switch (ComponentTag(g)) {
    case 0:
        g->setTitleClickHandler(GridTitleClick);
        break;
    case 1:
        g->setTitleClickHandler(GridTitleClickMulti);
        break;
    default:
        break; // the grid's own binding stays
    }
    g->setWheelHandler(GridMouseWheel);
}

// Compares the exact class, since labels, splitters and table views derive from QFrame too and a
// qobject_cast would take them for panels. A subclass without Q_OBJECT reports QFrame's meta
// object and still counts as a panel.
bool isPanel(const QWidget* w)
{
    return w->metaObject() == &QFrame::staticMetaObject;
}

// QTabWidget keeps its pages in an inner QStackedWidget, so a page's grandparent is the tab
// widget. Pages of a stacked widget standing alone are not tab sheets.
bool isTabSheet(const QWidget* w)
{
    const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget());
    return stack && qobject_cast<const QTabWidget*>(stack->parentWidget());
}

// The tests are separate ifs, not a chain: a widget may match several, and the later one wins
// where they set the same role. A tab page that is a plain QFrame with tag 0 is first filled with
// the form colour as a panel, then with the panel colour as a tab sheet, so the order matters.
void themeComponent(QWidget* w)
{
    const int tag = ComponentTag(w);
    if (isPanel(w)) {
        if (tag == 1) {
            setBackground(w, ThemePanelColor);
            setBorder(w, ThemeBorderColor);
        } else if (tag == 0) {
            setBackground(w, ThemeFormColor);
            setBorder(w, ThemeBorderColor);
        } else if (tag == 2) {
            setBackground(w, ThemeFormColor);
        }
    }
    if (qobject_cast<QSplitter*>(w) && tag == 2)
        setBackground(w, ThemeFormColor);
    if (qobject_cast<QLabel*>(w)) {
        // A caption label is filled with the border colour to make a title bar; a plain one gets
        // no fill and lets its parent show through. Labels with other tags keep their own look.
        if (tag == 1) {
            w->setFont(ThemeCaptionFont.font());
            setColors(w, {{QPalette::WindowText, ThemeCaptionFontColor}});
            setBackground(w, ThemeBorderColor);
        } else if (tag == 0) {
            setLabelText(w);
        }
    }
    if (auto* g = qobject_cast<DataGrid*>(w))
        themeGrid(g);
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        setLabelText(w);
    if (qobject_cast<QToolBar*>(w)) {
        w->setStyleSheet(QStringLiteral("QToolBar { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 %1, stop:1 %2); border: 1px solid %3; }")
                             .arg(css(ThemePanelColor), css(ThemeFieldColor), css(ThemeBorderColor)));
    }
    if (qobject_cast<QToolButton*>(w)) {
        setLabelText(w);
        // The toolbar's gradient turned upside down, so the button under the mouse stands out from
        // the bar.
        w->setStyleSheet(QStringLiteral("QToolButton:hover { background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                                        "stop:0 %1, stop:1 %2); }")
                             .arg(css(ThemeFieldColor), css(ThemePanelColor)));
    }
    // Edits inside spin boxes and combo boxes get this font and these colours too, though
    // themeEdit then leaves them unframed.
    if (qobject_cast<QTreeView*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
        qobject_cast<QComboBox*>(w) || qobject_cast<QListView*>(w))
        setFieldText(w);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        themeEdit(e);
    if (qobject_cast<QPushButton*>(w)) {
        setLabelText(w);
        setColors(w, {{QPalette::Button, ThemePanelColor}});
    }
    if (qobject_cast<QGroupBox*>(w)) {
        setBackground(w, ThemeFormColor);
        // The frame shades equal the background, so they do not stand out from the form.
        setBorder(w, ThemeFormColor);
    }
    if (auto* t = qobject_cast<QTableWidget*>(w))
        themeTable(t);
    if (isTabSheet(w)) {
        setBackground(w, ThemePanelColor);
        setColors(w, {{QPalette::WindowText, ThemeLabelColor}});
    }
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        // The tab bar is a separate child that no test above matches, so it is coloured through
        // its tab widget.
        setColors(tabs->tabBar(), {{QPalette::WindowText, ThemeLabelColor},
                                   {QPalette::ButtonText, ThemeLabelColor},
                                   {QPalette::Highlight, ThemeBorderColor},
                                   {QPalette::Button, ThemePanelColor}});
    }
}

} // namespace

// Reaches only the widgets that exist at the time of the call; one created later has to be themed
// separately.
void ApplyTheme(QWidget* form)
{
    setBackground(form, ThemeFormColor);
    form->setFont(ThemeLabelFont.font());
    // The growth is relative to the current size, so a second call on the same window would
    // enlarge it again.
    if (form->objectName() != QLatin1String("fmAlarm"))
        form->resize(form->width() + 20, form->height() + 20);
    // Qt draws every script in any font, so there is no character set to
    // hand on to the menu and hint fonts.
    for (QWidget* w : form->findChildren<QWidget*>())
        themeComponent(w);
}

void GridTitleClick(DataGrid* grid, int column)
{
    if (column < 0 || column >= grid->columnCount())
        return;
    const QString field = grid->column(column).fieldName;
    const QList<GridSortKey> keys = grid->sortKeys();
    Qt::SortOrder order = Qt::AscendingOrder;
    // Only the first sort key is compared: clicking one column three times gives ascending,
    // descending, ascending. A click on another column starts ascending and drops the former keys.
    if (!keys.isEmpty() && keys.first().field == field && keys.first().order == Qt::AscendingOrder)
        order = Qt::DescendingOrder;
    grid->setSortKeys({{field, order}});
}

void GridTitleClickMulti(DataGrid* grid, int column)
{
    if (column < 0 || column >= grid->columnCount() || !grid->dataSet())
        return;
    const QString field = grid->column(column).fieldName.toUpper();
    // The third key orders rows that share both name and date; its field depends on which dataset
    // the grid shows.
    const QString last = grid->dataSet()->objectName() == QLatin1String("quDetail") ? "num" : "nn";
    // Clicking the same title again sets the same keys, so the direction does not turn as it does
    // in GridTitleClick.
    if (field == QLatin1String("USER_NAME"))
        grid->setSortKeys({{"user_name"}, {"a_date"}, {last}});
    else if (field == QLatin1String("A_DATE"))
        grid->setSortKeys({{"a_date"}, {"user_name"}, {last}});
}

void GridMouseWheel(DataGrid* grid, int delta)
{
    if (delta == 0 || !grid->dataSet())
        return;
    // Only the sign of delta counts: a fast turn reported as -360 moves one record, just as -120
    // does.
    grid->moveCurrent(delta < 0 ? 1 : -1);
    grid->viewport()->update();
}
