// The picture menu every editor with a picture shares: its items follow
// the handlers an editor gives, in one order, and the items that need a
// picture are enabled only while there is one. A picture saved to a file
// never replaces what is no file.
#include "MessageBox.h"
#include "NotFiles.h"
#include "pictures.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Keeps the menu's own order, so comparing lists checks order as well as presence. A separator
// would appear as an empty string.
QStringList texts(const QMenu* menu)
{
    QStringList out;
    for (const QAction* a : menu->actions())
        out << a->text();
    return out;
}

} // namespace

TEST(PictureMenu, EachEditorGetsItsItemsInOneOrder)
{
    const auto none = [] {};
    const auto named = [](const QString&) {};
    struct Case {
        const char* editor;
        TPictureMenuHandlers handlers;
        QStringList items;
    };
    // Only whether a handler is set matters here, as none is run. The order of assignment doesn't
    // count either: employee gets saveFile last, yet its item is expected before the scan one.
    TPictureMenuHandlers employee;
    employee.loadFile = named;
    employee.paste = employee.webcam = employee.remove = employee.choose = employee.scan = none;
    employee.saveFile = named;
    TPictureMenuHandlers controller;
    controller.loadFile = controller.saveFile = named;
    controller.paste = controller.webcam = controller.remove = none;
    TPictureMenuHandlers firm;
    firm.loadFile = named;
    firm.paste = firm.remove = none;
    const Case cases[] = {
        {"employee", employee,
         {"загрузить из файла", "вставить из буфера", "с веб-камеры", "удалить фото", "выбрать...",
          "сохранить в файл", "сканировать..."}},
        {"controller", controller,
         {"загрузить из файла", "вставить из буфера", "с веб-камеры", "удалить фото", "сохранить в файл"}},
        {"firm", firm, {"загрузить из файла", "вставить из буфера", "удалить фото"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editor);
        // Owns the button and the picture, which go with it at the end of each pass.
        QWidget owner;
        auto* button = new QToolButton(&owner);
        auto* picture = new QWidget(&owner);
        QMenu* menu = AttachPictureMenu(&owner, button, picture, c.handlers);
        EXPECT_EQ(texts(menu), c.items);
        EXPECT_EQ(button->menu(), menu);
        EXPECT_EQ(menu->parent(), &owner);
        EXPECT_EQ(picture->contextMenuPolicy(), Qt::CustomContextMenu);
    }
}

TEST(PictureMenu, ItemsRunTheirHandlersAndThoseNeedingAPictureWaitForOne)
{
    // Declared before the owner, since the handlers hold references to both and must not outlive
    // them.
    QStringList ran;
    bool has = false;
    TPictureMenuHandlers handlers;
    handlers.paste = [&] { ran << "paste"; };
    handlers.remove = [&] { ran << "remove"; };
    handlers.saveFile = [&](const QString&) { ran << "save"; };
    handlers.hasPicture = [&] { return has; };
    QWidget owner;
    // The menu is built here with neither a button nor a picture widget to attach to.
    QMenu* menu = AttachPictureMenu(&owner, nullptr, nullptr, handlers);
    QAction* paste = menu->findChild<QAction*>("miPaste");
    QAction* remove = menu->findChild<QAction*>("miDelete");
    QAction* save = menu->findChild<QAction*>("miSaveFile");
    ASSERT_TRUE(paste && remove && save);

    // Emitted by hand, so the items are updated as for a real opening but no popup appears.
    emit menu->aboutToShow();
    EXPECT_TRUE(paste->isEnabled());
    EXPECT_FALSE(remove->isEnabled());
    EXPECT_FALSE(save->isEnabled());
    // Changing the flag alone does nothing to the items; the next aboutToShow makes the menu ask
    // hasPicture again.
    has = true;
    emit menu->aboutToShow();
    EXPECT_TRUE(remove->isEnabled());
    EXPECT_TRUE(save->isEnabled());

    // trigger() does nothing on a disabled action, so remove can run only after the second
    // aboutToShow has enabled it.
    paste->trigger();
    remove->trigger();
    EXPECT_EQ(ran, (QStringList{"paste", "remove"}));
}

TEST(PictureFile, ASaveOverWhatIsNoFileIsRefusedWithItsReason)
{
    QStringList messages;
    // Answers Ok in place of a user and keeps the text, so each refusal can be compared word for
    // word.
    SetMessageResponder([&](const MessageRequest& m) {
        messages << m.text;
        return QMessageBox::Ok;
    });
    QTemporaryDir dir;
    const auto things = MakeNotFileTargets(dir.path(), ".jpg");
    // Fatal, because things[1] is indexed in the loop.
    ASSERT_EQ(things.size(), 4u);
    for (const NotAFile& t : things) {
        SCOPED_TRACE(t.what);
        // Taken before the save, to show afterwards that the target is still the same kind of
        // thing and no regular file has taken its place.
        const mode_t kind = KindAt(t.path);
        // Leaves only this target's message to compare, so a second message for the same save
        // would fail too.
        messages.clear();
        EXPECT_FALSE(WritePictureFile(t.path, QByteArray("\xFF\xD8\xFF picture"), true));
        EXPECT_EQ(messages, QStringList{"Не удается записать файл " + t.path + "\n\nФайл " + t.path +
                                        " не является обычным файлом."});
        EXPECT_EQ(KindAt(t.path), kind);
        // The second target is a character device. It is checked after every save, not just its
        // own, so harm done to it by way of another target would show.
        EXPECT_EQ(KindAt(things[1].path), mode_t(S_IFCHR));
    }
    // The responder refers to the local list, so it has to be removed before that list goes out of
    // scope.
    SetMessageResponder(nullptr);
}
