#include "OperTestHelpers.h"
#include "SessionFixture.h"

#include "DataGrid.h"
#include "ed_oper.h"
#include "ed_operprof.h"
#include "fmAccess.h"
#include "lookups.h"
#include "operlog.h"
#include "operprof.h"
#include "opers.h"
#include "registry.h"
#include "rights.h"
#include "scrambler.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

namespace {

// The demo hardware and people, a position, profile 2 ("Кадры") and operator
// 2 ("kadry", password "pwkadry") of that profile.
struct Opers : SessionFixture {
    void SetUp() override
    {
        SessionFixture::SetUp();
        exec(HardwareAndPeople());
        exec("insert into positions (pos_id, pos_name) values (5, 'Охранник')");
        exec(Profile(2, "A", "A", {}, {}));
        exec("update oper_profiles set prof_name='Кадры' where prof_id=2");
        addOper(2, "Кадровик", "kadry", 2);
        exec("set generator oper_id_gen to 10"); // past the operators made here
    }

    void addOper(int id, const QString& name, const QString& login, int prof)
    {
        exec(QString("insert into opers (oper_id, oper_name, login, pswd, prof_id) values (%1, %2, %3, %4, %5)")
                 .arg(id)
                 .arg(Sql::quote(name), Sql::quote(login), Sql::quote(EncryptPassword("pw" + login)))
                 .arg(prof));
    }

    // Operator `oper` of profile `prof` is at the workstation, with the given
    // flags on the operator list (empty: no row at all).
    void actAs(int oper, int prof, const QString& flags)
    {
        if (!flags.isEmpty())
            exec(QString("update or insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete) "
                         "values (%1, 17, '%2', '%3', '%4') matching (prof_id, func_id)")
                     .arg(prof)
                     .arg(flags[0])
                     .arg(flags[1])
                     .arg(flags[2]));
        login(oper, prof, "A", "A");
    }

    std::unique_ptr<TfmEdOper> newOperEditor()
    {
        auto f = std::make_unique<TfmEdOper>();
        f->PrepareNew();
        return f;
    }

    void fill(TfmEdOper* f, const QString& name, const QString& login, const QString& prof, const QString& pass,
              const QString& pass1)
    {
        f->edName->setText(name);
        f->edLogin->setText(login);
        ChooseByName(f->cbProf, prof);
        f->edPass->setText(pass);
        f->edPass1->setText(pass1);
    }

    // The login dialog on this database, as at a workstation's start: the
    // session of the fixture is closed first.
    std::unique_ptr<TfrmAccess> logIn(const QString& login, const QString& password)
    {
        const QString dir = testTempDir() + "/opers-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
        QDir().mkpath(dir);
        ProgramDir = dir + "/";
        dm->rzIni.setFileName(ProgramDir + "settings.ini");
        dm->rzIni.writeString("access", "host", "");
        dm->rzIni.writeString("access", "base", file.path());
        dm->IBDB.disconnect();
        DmFixture::login(0, 0, "", "");
        CurSessionId = 0;
        messages.clear();
        auto d = std::make_unique<TfrmAccess>();
        d->FillFromSettings();
        d->edUsLogin->setText(login);
        d->edUsPswd->setText(password);
        d->BitBtn1Click();
        return d;
    }

    QString storedPassword(const QString& login)
    {
        return DecryptPassword(
            value("select pswd from opers where deleted='N' and login=" + Sql::quote(login)).toString());
    }

    // Operator id's row as stored: name, login, scrambled password, deleted
    // and profile.
    QString storedRow(int id)
    {
        return value(QString("select oper_name||'/'||login||'/'||pswd||'/'||deleted||'/'||prof_id from opers "
                             "where oper_id=%1")
                         .arg(id))
            .toString();
    }

    int logRows(int type, const QString& text)
    {
        return count(QString("oper_log where msg_type=%1 and n_msg=%2").arg(type).arg(Sql::quote(text)));
    }
};

} // namespace

TEST_F(Opers, ANewOperatorIsSavedWithHisScrambledPasswordAndQuickButton)
{
    auto f = newOperEditor();
    EXPECT_EQ(ComboNames(f->cbReaders), (QStringList{"", "Вход", "Выход", "Пульт", "Склад"}))
        << "the readers of the operator's scope, hidden ones left out";
    EXPECT_EQ(f->cbReaders->currentIndex(), 0);
    EXPECT_EQ(f->cbUser->findText("Гость Гость Гостевич"), -1) << "no visitors";

    fill(f.get(), "Петров П.", "petrov", "Кадры", "se'cret", "se'cret");
    ChooseByName(f->cbPos, "Охранник");
    ChooseByName(f->cbUser, "Петров Пётр Петрович");
    ChooseByName(f->cbReaders, "Выход");
    f->cbCommands->selectValue("3");
    f->bbSaveClick();

    ASSERT_TRUE(f->Saved) << messages.join("|").toStdString();
    const int id = f->OperId;
    EXPECT_GT(id, 2);
    EXPECT_EQ(value(QString("select oper_name||'/'||pos_id||'/'||user_id||'/'||prof_id||'/'||oper_id_inc||'/'||deleted "
                            "from opers where oper_id=%1")
                        .arg(id))
                  .toString(),
              "Петров П./5/102/2/1/N");
    EXPECT_NE(value(QString("select pswd from opers where oper_id=%1").arg(id)).toString(), "se'cret");
    EXPECT_EQ(storedPassword("petrov"), "se'cret");
    EXPECT_EQ(value(QString("select num_button||'/'||command_code||'/'||ctrl_id||'/'||reader_code_number from "
                            "oper_redbutton where oper_id=%1")
                        .arg(id))
                  .toString(),
              "1/3/7/1");
    EXPECT_EQ(logRows(olAdded, "Добавление оператора \"Петров П.\""), 1);
}

TEST_F(Opers, BadInputIsRefusedWithItsMessageAndWritesNothing)
{
    exec("insert into opers (oper_id, oper_name, login, prof_id, deleted) values (3, 'Ушёл', 'gone', 2, 'Y')");
    struct {
        const char* what;
        QString name, login, prof, pass, pass1;
        QString message;
    } cases[] = {
        {"empty name", "", "new", "Кадры", "p", "p", "Не указано имя!"},
        {"empty login", "Новый", "", "Кадры", "p", "p", "Не указан логин!"},
        {"no profile", "Новый", "new", "", "p", "p", "Необходимо выбрать профиль!"},
        {"passwords differ", "Новый", "new", "Кадры", "p1", "p2", "Пароли не совпадают. Уточните."},
        {"no password", "Новый", "new", "Кадры", "", "", "Не указан пароль!"},
        {"login of a live operator", "Новый", "kadry", "Кадры", "p", "p", "Оператор с таким логином уже существует."},
        {"login in another letter case is another login", "Новый", "KADRY", "Кадры", "p", "p", ""},
        {"login of a deleted operator", "Новый", "gone", "Кадры", "p", "p", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        const int before = count("opers");
        auto f = newOperEditor();
        fill(f.get(), c.name, c.login, c.prof, c.pass, c.pass1);
        f->bbSaveClick();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(f->Saved) << messages.join("|").toStdString();
            EXPECT_EQ(count("opers"), before + 1);
        } else {
            EXPECT_EQ(Shown(messages), Shown({c.message}));
            EXPECT_FALSE(f->Saved);
            EXPECT_EQ(count("opers"), before);
        }
    }
    EXPECT_EQ(count("opers where login='gone'"), 2) << "the deleted account is kept beside the new one";

    // A quick command needs its reader: nothing is saved without one.
    messages.clear();
    auto f = newOperEditor();
    fill(f.get(), "Новый", "another", "Кадры", "p", "p");
    f->cbCommands->selectValue("1");
    f->bbSaveClick();
    EXPECT_EQ(Shown(messages), Shown({"Не выбран канал (считыватель) для команды \"красной кнопки\"."}));
    EXPECT_EQ(count("opers where login='another'"), 0);
    EXPECT_EQ(count("oper_redbutton"), 0);
}

TEST_F(Opers, EditingKeepsOrChangesThePasswordAndChecksTheLoginAgainstOthers)
{
    addOper(3, "Охрана", "guard", 2);
    auto edit = [&](int id, const std::function<void(TfmEdOper*)>& change) {
        messages.clear();
        auto f = std::make_unique<TfmEdOper>();
        f->PrepareEdit(id);
        change(f.get());
        f->bbSaveClick();
        return f->Saved;
    };

    // The stored password is never shown; empty fields keep it.
    EXPECT_TRUE(edit(3, [](TfmEdOper* f) {
        EXPECT_EQ(f->edLogin->text(), "guard");
        EXPECT_TRUE(f->edPass->text().isEmpty());
        f->edName->setText("Охрана 2");
    }));
    EXPECT_EQ(storedPassword("guard"), "pwguard");
    EXPECT_EQ(value("select oper_name from opers where oper_id=3").toString(), "Охрана 2");
    EXPECT_EQ(logRows(olChanged, "Изменение оператора \"Охрана 2\""), 1);

    EXPECT_TRUE(edit(3, [](TfmEdOper* f) {
        f->edPass->setText("new");
        f->edPass1->setText("new");
    }));
    EXPECT_EQ(storedPassword("guard"), "new");

    // Two live operators never share a login, whichever way it is given.
    EXPECT_FALSE(edit(3, [](TfmEdOper* f) { f->edLogin->setText("kadry"); }));
    EXPECT_EQ(Shown(messages), Shown({"Оператор с таким логином уже существует."}));
    EXPECT_EQ(value("select login from opers where oper_id=3").toString(), "guard");
}

TEST_F(Opers, TheQuickButtonIsWrittenWhetherOrNotTheOperatorHadOne)
{
    for (const auto& [reader, command, expected] :
         {std::tuple{"Вход", "5", "1/5/7/0"}, std::tuple{"Склад", "7", "1/7/8/0"}}) {
        auto f = std::make_unique<TfmEdOper>();
        f->PrepareEdit(2);
        ChooseByName(f->cbReaders, reader);
        f->cbCommands->selectValue(command);
        f->bbSaveClick();
        ASSERT_TRUE(f->Saved) << messages.join("|").toStdString();
        EXPECT_EQ(count("oper_redbutton where oper_id=2"), 1);
        EXPECT_EQ(value("select num_button||'/'||command_code||'/'||ctrl_id||'/'||reader_code_number from "
                        "oper_redbutton where oper_id=2")
                      .toString(),
                  expected);
    }
}

TEST_F(Opers, OnlyTheAdministratorEditsHimselfAndNobodyDeletesHim)
{
    actAs(2, 2, "YYY");
    TfmOpers list;
    ASSERT_TRUE(list.quUsers->locate("oper_id", 1));
    list.bbEditClick(); // would block in the editor if it opened
    EXPECT_EQ(Shown(messages), Shown({"Только администратор СКУД может изменять свою учетную запись!"}));

    messages.clear();
    list.bbDelClick();
    EXPECT_EQ(Shown(messages), Shown({"Нельзя удалить учетную запись Администратора!"}));
    EXPECT_EQ(value("select deleted from opers where oper_id=1").toString(), "N");

    // Nor can his editor be saved by anybody else.
    messages.clear();
    TfmEdOper f;
    f.PrepareEdit(1);
    f.bbSaveClick();
    EXPECT_FALSE(f.Saved);
    EXPECT_EQ(Shown(messages), Shown({"Только администратор СКУД может изменять свою учетную запись!"}));

    // He himself may, but his name and profile stay.
    actAs(1, 1, "");
    messages.clear();
    TfmEdOper own;
    own.PrepareEdit(1);
    EXPECT_FALSE(own.edName->isEnabled());
    EXPECT_FALSE(own.cbProf->isEnabled());
    ChooseByName(own.cbProf, "Кадры");
    own.edLogin->setText("root");
    own.bbSaveClick();
    ASSERT_TRUE(own.Saved) << messages.join("|").toStdString();
    EXPECT_EQ(value("select login||'/'||prof_id||'/'||oper_name from opers where oper_id=1").toString(),
              "root/1/Администратор");
}

TEST_F(Opers, ADeletedOperatorLeavesTheListAndCannotLogIn)
{
    TfmOpers list;
    ASSERT_TRUE(list.quUsers->locate("oper_id", 2));
    EXPECT_EQ(list.quUsers->field("prof_name").toString(), "Кадры");

    // "No" keeps him.
    SetMessageResponder([this](const MessageRequest& r) {
        messages << r.text;
        return QMessageBox::No;
    });
    list.bbDelClick();
    EXPECT_EQ(Shown(messages), Shown({"Удалить оператора \"Кадровик\"?"}));
    EXPECT_EQ(value("select deleted from opers where oper_id=2").toString(), "N");

    SetMessageResponder([this](const MessageRequest& r) {
        messages << r.text;
        return r.kind == MessageKind::Question ? QMessageBox::Yes : QMessageBox::Ok;
    });
    list.bbDelClick();
    EXPECT_EQ(value("select deleted from opers where oper_id=2").toString(), "Y") << "marked, never removed";
    EXPECT_EQ(list.quUsers->findRow("oper_id", 2), -1);
    EXPECT_EQ(logRows(olDeleted, "Удаление оператора \"Кадровик\""), 1);

    // The login dialog no longer finds him.
    auto d = logIn("kadry", "pwkadry");
    EXPECT_FALSE(d->LoggedIn);
    EXPECT_EQ(Shown(messages), Shown({"Пользователь не существует!"}));
}

TEST_F(Opers, TheButtonsFollowTheListsRightsAndSoDoTheirActions)
{
    addOper(3, "Охрана", "guard", 2);
    struct {
        QString flags; // insert, update, delete
        bool add, edit, del;
    } cases[] = {
        {"", false, false, false}, // no row for the window at all
        {"YNN", true, false, false},
        {"NYN", false, true, false},
        {"NNY", false, false, true},
        {"yYy", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags.toStdString());
        exec("delete from oper_func where prof_id=2");
        actAs(2, 2, c.flags);
        TfmOpers list;
        list.show();
        list.FormActivate();
        EXPECT_EQ(list.bbAdd->isVisible(), c.add);
        EXPECT_EQ(list.bbEdit->isVisible(), c.edit);
        EXPECT_EQ(list.bbDel->isVisible(), c.del);

        // A hidden button's action is refused as well when reached anyway.
        if (!c.del) {
            messages.clear();
            ASSERT_TRUE(list.quUsers->locate("oper_id", 3));
            emit list.bbDel->clicked();
            EXPECT_EQ(Shown(messages), Shown({"Недостаточно прав для выполнения операции."}));
            EXPECT_EQ(value("select deleted from opers where oper_id=3").toString(), "N");
        }
        if (!c.add) {
            messages.clear();
            emit list.bbAdd->clicked(); // would block in the editor if it opened
            EXPECT_EQ(Shown(messages), Shown({"Недостаточно прав для выполнения операции."}));
        }
    }
}

// Giving an operator a profile gives him its rights: an operator of the
// operator list gives none beyond his own, neither a flag he lacks nor
// people he does not see. Kept as it was, a profile is given by nobody.
TEST_F(Opers, NobodyGivesAProfileBeyondHisOwn)
{
    // Operator 2 sees firm 1 and may add and change operators.
    exec({"update oper_profiles set level_dep='F' where prof_id=2",
          "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 1, 1, 0)"});
    actAs(2, 2, "YYN");
    login(2, 2, "F", "A");
    exec(Profile(3, "F", "A", {"1, 1, 0"}, {}));
    exec(Profile(4, "D", "A", {"1, 1, 10"}, {}));
    exec(Profile(5, "F", "A", {"2, 2, 0"}, {}));
    exec(Profile(6, "A", "A", {}, {}));
    exec(Profile(7, "F", "A", {"1, 1, 0"}, {}));
    exec("insert into oper_func (prof_id, func_id, flag_insert, flag_delete) values (7, 17, 'Y', 'Y')");
    exec("insert into oper_func (prof_id, func_id, flag_insert, flag_update) values (3, 17, 'Y', 'Y')");
    const struct {
        const char* profile;
        bool given;
    } cases[] = {
        {"Администратор", false}, {"Профиль 3", true},  {"Профиль 4", true},
        {"Профиль 5", false},     {"Профиль 6", false}, {"Профиль 7", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        messages.clear();
        const QString login = QString("op%1").arg(++n);
        auto f = newOperEditor();
        fill(f.get(), "Сменщик", login, c.profile, "x", "x");
        f->bbSaveClick();
        EXPECT_EQ(f->Saved, c.given) << Shown(messages);
        EXPECT_EQ(count("opers where login=" + Sql::quote(login)), c.given ? 1 : 0);
        if (!c.given)
            EXPECT_EQ(Shown(messages), Shown({"Изменения не сохранены.\n\nНедостаточно прав для выполнения операции."}));
    }

    // An operator of a profile beyond the editor's own is not changed, even
    // when he keeps it, and nobody gets such a profile instead of his.
    addOper(3, "Охрана", "guard", 6);
    TfmEdOper keep;
    keep.PrepareEdit(3);
    keep.edLogin->setText("guard2");
    keep.bbSaveClick();
    EXPECT_FALSE(keep.Saved);
    EXPECT_EQ(value("select login from opers where oper_id=3").toString(), "guard");
    TfmEdOper raise;
    raise.PrepareEdit(2);
    ChooseByName(raise.cbProf, "Администратор");
    raise.bbSaveClick();
    EXPECT_FALSE(raise.Saved);
    EXPECT_EQ(value("select prof_id from opers where oper_id=2").toInt(), 2);
}

// Whoever sets an operator's login or password can log in as him: an
// operator of the operator list changes and deletes only operators who hold
// nothing beyond his own rights, the administrator every one. Refused, the
// editor's save and the list's delete write nothing.
TEST_F(Opers, NobodyChangesOrDeletesAnOperatorWhoHoldsMoreThanHe)
{
    // Operator 2 ("Кадры") sees firm 1 and line 1; operator 4 sees
    // everything. Both may add, change and delete operators, and nothing
    // else.
    exec({"update oper_profiles set level_dep='F', level_reader='C' where prof_id=2",
          "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 1, 1, 0)",
          "insert into oper_readers (prof_id, build_id, client_id, ctrl_id) values (2, 1, 1, 0)"});
    exec(Profile(8, "A", "A", {}, {}));
    for (int prof : {2, 8})
        exec(QString("insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete) "
                     "values (%1, 17, 'Y', 'Y', 'Y')")
                 .arg(prof));
    addOper(4, "Старший", "senior", 8);
    // The profiles of the operator changed.
    exec(Profile(3, "D", "C", {"1, 1, 10"}, {"1, 1, 0"})); // a department of firm 1
    exec(Profile(4, "F", "C", {"2, 2, 0"}, {"1, 1, 0"}));  // another firm
    exec(Profile(5, "F", "A", {"1, 1, 0"}, {}));           // every line
    exec(Profile(6, "F", "C", {"1, 1, 0"}, {"1, 1, 0"}));  // firm 1, and the firms' window
    exec("insert into oper_func (prof_id, func_id, flag_browse) values (6, 36, 'Y')");
    exec(Profile(7, "A", "A", {}, {})); // everything, no flag

    struct Editor {
        int oper, prof;
        const char* dep;
        const char* reader;
    };
    const Editor kadry{2, 2, "F", "C"}, senior{4, 8, "A", "A"}, admin{1, 1, "A", "A"};
    const struct {
        const char* what;
        Editor editor;
        int targetProf; // 0: his profile was deleted
        bool allowed;
    } cases[] = {
        {"the editor's own profile", kadry, 2, true},
        {"a department of his firm", kadry, 3, true},
        {"no profile left", kadry, 0, false},
        {"another firm", kadry, 4, false},
        {"every line", kadry, 5, false},
        {"a flag he lacks", kadry, 6, false},
        {"every scope", kadry, 7, false},
        {"full scopes over every scope", senior, 7, true},
        {"full scopes, a flag he lacks", senior, 6, false},
        {"the administrator, a flag and every line", admin, 6, true},
        {"the administrator, every scope", admin, 7, true},
        {"the administrator, no profile left", admin, 0, true},
    };
    // What is changed: each edit in the editor, the delete in the list by its
    // button and by its key.
    const struct {
        const char* what;
        std::function<void(TfmEdOper*)> edit; // null: a delete
        std::function<void(TfmOpers&)> del;
        const char* expected; // the row changed, as `seen` reads it
    } actions[] = {
        {"name", [](TfmEdOper* f) { f->edName->setText("Другой"); }, {}, "Другой/guard/pwguard/N"},
        {"login", [](TfmEdOper* f) { f->edLogin->setText("other"); }, {}, "Охрана/other/pwguard/N"},
        {"password",
         [](TfmEdOper* f) {
             f->edPass->setText("stolen");
             f->edPass1->setText("stolen");
         },
         {}, "Охрана/guard/stolen/N"},
        {"delete by the button", {}, [](TfmOpers& l) { l.bbDel->click(); }, "Охрана/guard/pwguard/Y"},
        {"delete by the key", {}, [](TfmOpers& l) { QTest::keyClick(l.RzDBGrid1, Qt::Key_Delete); },
         "Охрана/guard/pwguard/Y"},
    };
    // The row as the operator sees it (the password plain).
    const auto seen = [this] {
        const auto column = [this](const QString& name) {
            return value("select " + name + " from opers where oper_id=3").toString();
        };
        return QStringList{column("oper_name"), column("login"), DecryptPassword(column("pswd")), column("deleted")}
            .join('/');
    };
    for (const auto& c : cases)
        for (const auto& a : actions) {
            SCOPED_TRACE(std::string(c.what) + ", " + a.what);
            exec({"delete from oper_redbutton where oper_id=3", "delete from opers where oper_id=3"});
            addOper(3, "Охрана", "guard", c.targetProf);
            login(c.editor.oper, c.editor.prof, c.editor.dep, c.editor.reader);
            messages.clear();
            questions.clear();
            const QString before = storedRow(3);
            if (a.edit) {
                TfmEdOper f;
                f.PrepareEdit(3);
                if (c.targetProf == 0)
                    ChooseByName(f.cbProf, "Профиль 3"); // a profile he may give
                a.edit(&f);
                f.bbSaveClick();
                EXPECT_EQ(f.Saved, c.allowed) << Shown(messages);
            } else {
                TfmOpers list;
                list.show();
                list.FormActivate();
                ASSERT_TRUE(list.quUsers->locate("oper_id", 3));
                a.del(list);
                EXPECT_EQ(questions.isEmpty(), !c.allowed) << "a refused delete asks nothing";
            }
            if (c.allowed) {
                EXPECT_EQ(seen(), a.expected);
            } else {
                EXPECT_EQ(storedRow(3).toStdString(), before.toStdString());
                ASSERT_FALSE(messages.isEmpty());
                EXPECT_TRUE(messages.last().endsWith(NoRightText)) << Shown(messages);
            }
        }

    // The list says so before the editor opens.
    exec("delete from opers where oper_id=3");
    addOper(3, "Охрана", "guard", 7);
    login(kadry.oper, kadry.prof, kadry.dep, kadry.reader);
    TfmOpers list;
    list.show();
    list.FormActivate();
    ASSERT_TRUE(list.quUsers->locate("oper_id", 3));
    bool opened = false;
    QTimer closeEditor; // gone with the test, so it cannot reach another's editor
    closeEditor.setSingleShot(true);
    QObject::connect(&closeEditor, &QTimer::timeout, [&] {
        if (fmEdOper) {
            opened = true;
            fmEdOper->reject();
        }
    });
    closeEditor.start(0);
    messages.clear();
    list.bbEdit->click();
    EXPECT_FALSE(opened);
    EXPECT_EQ(Shown(messages), Shown({NoRightText}));
}

// The rule is judged when the change is written, by the rights both
// operators hold then: the editor's profile narrowed while his editor is
// open (the session still says it was full), or the operator given a wider
// profile elsewhere while the delete's question is asked.
TEST_F(Opers, TheRightToChangeAnOperatorIsJudgedWhenTheChangeIsWritten)
{
    exec("insert into oper_func (prof_id, func_id, flag_insert, flag_update, flag_delete) values (2, 17, 'Y', 'Y', 'Y')");
    exec(Profile(3, "F", "A", {"1, 1, 0"}, {}));
    exec(Profile(4, "A", "A", {}, {}));
    exec("insert into oper_func (prof_id, func_id, flag_browse) values (4, 36, 'Y')");
    addOper(3, "Охрана", "guard", 3);
    login(2, 2, "A", "A");
    const QString before = storedRow(3);

    TfmEdOper f;
    f.PrepareEdit(3);
    f.edPass->setText("stolen");
    f.edPass1->setText("stolen");
    exec({"update oper_profiles set level_dep='D' where prof_id=2",
          "insert into oper_dep (prof_id, build_id, firm_id, dep_id) values (2, 1, 1, 10)"});
    f.bbSaveClick();
    EXPECT_FALSE(f.Saved);
    EXPECT_EQ(Shown(messages), Shown({"Изменения не сохранены.\n\nНедостаточно прав для выполнения операции."}));

    exec({"delete from oper_dep where prof_id=2", "update oper_profiles set level_dep='A' where prof_id=2"});
    messages.clear();
    SetMessageResponder([this](const MessageRequest& r) {
        messages << r.text;
        if (r.kind != MessageKind::Question)
            return QMessageBox::Ok;
        exec("update opers set prof_id=4 where oper_id=3");
        return QMessageBox::Yes;
    });
    TfmOpers list;
    ASSERT_TRUE(list.quUsers->locate("oper_id", 3));
    list.bbDelClick();
    EXPECT_EQ(Shown(messages), Shown({"Удалить оператора \"Охрана\"?",
                                      "Оператор не удален.\n\nНедостаточно прав для выполнения операции."}));
    EXPECT_EQ(storedRow(3).toStdString(), QString(before).replace(QRegularExpression("/3$"), "/4").toStdString());
}

TEST_F(Opers, ShowOpersFormLogsTheViewAndTheListAddsThroughTheEditor)
{
    ShowOpersForm();
    ASSERT_NE(fmOpers, nullptr);
    EXPECT_EQ(logRows(olAction, "Просмотр справочника операторов"), 1);
    EXPECT_EQ(fmOpers->RzDBGrid1->columnCount(), 5);

    WhenModal([this] {
        ASSERT_NE(fmEdOper, nullptr);
        fill(fmEdOper, "Сменщик", "shift", "Кадры", "x", "x");
        try {
            fmEdOper->bbSave->click();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        if (fmEdOper->isVisible())
            fmEdOper->reject(); // a failed save must not hang the test
    });
    fmOpers->bbAdd->click();
    EXPECT_EQ(fmEdOper, nullptr) << "the editor is freed after its run";
    EXPECT_NE(fmOpers->quUsers->findRow("login", "shift"), -1) << "the list was reopened";

    fmOpers->bbClose->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(fmOpers, nullptr);
    EXPECT_EQ(count("arm_params where oper_id=1 and section='gr_opers'"), 5) << "the grid layout was kept";
}

// From the administrator's windows to the new operator's first session.
TEST_F(Opers, ANewOperatorWithALimitedProfileSeesOnlyWhatItAllows)
{
    // A profile of firm "Бета" that may browse the employees and nothing else.
    TfmEdoperProf prof;
    prof.PrepareNew();
    prof.edName->setText("Склад Беты");
    prof.cbDep->selectValue("F");
    prof.cbDepChange();
    Tick(prof.tvUser, "Бета");
    const int row = prof.quFunc->findRow("func_name", "Сотрудники");
    ASSERT_GE(row, 0);
    prof.ToggleFlag(row, "flag_browse");
    prof.bbSaveClick();
    ASSERT_TRUE(prof.Saved);

    auto f = newOperEditor();
    fill(f.get(), "Кладовщик", "sklad", "Склад Беты", "pw", "pw");
    f->bbSaveClick();
    ASSERT_TRUE(f->Saved) << messages.join("|").toStdString();

    auto d = logIn("sklad", "pw");
    ASSERT_TRUE(d->LoggedIn) << Shown(messages);
    EXPECT_EQ(CurOperId, f->OperId);
    EXPECT_EQ(CurLevelDep, "F");
    EXPECT_EQ(CurLevelReader, "A");

    EXPECT_EQ(BrowsableMenuItems(), QSet<QString>{"miUser"});
    TComboValues firms;
    FillFirmCombo(&firms, -1);
    EXPECT_EQ(ComboNames(&firms), (QStringList{"", "Бета"}));
    EXPECT_EQ(firms.currentText(), "Бета") << "a lone firm is preselected";
    TfmOpers list;
    list.show();
    list.FormActivate();
    EXPECT_FALSE(list.bbAdd->isVisible());
}

TEST_F(Opers, TheMainWindowReachesBothListsThroughTheRegistry)
{
    registerOperatorWindows();
    const TWindowEntry* opers = FindWindowByMenu("miOper");
    const TWindowEntry* profiles = FindWindowByMenu("miOperPriv");
    ASSERT_TRUE(opers && profiles);
    EXPECT_EQ(opers->formName, "fmOpers");
    EXPECT_EQ(profiles->formName, "fmOperProf");
    EXPECT_EQ(WindowInstance("fmOperProf"), nullptr);
    EXPECT_TRUE(ShowRegisteredWindow("fmOperProf"));
    ASSERT_NE(fmOperProf, nullptr);
    EXPECT_EQ(WindowInstance("fmOperProf"), fmOperProf);
    delete fmOperProf;
    EXPECT_EQ(WindowInstance("fmOperProf"), nullptr);
    ClearRegistry();
}

namespace {

// A save that the database refuses says why in Russian, logs the error,
// writes nothing and leaves the editor open with what the operator typed;
// once the cause is gone the same editor saves.
TEST_F(Opers, ASaveThatFailsSaysWhyAndKeepsTheInput)
{
    struct {
        const char* cause;
        QString otherSql; // run by a second workstation, left uncommitted
        QString expected;
        bool rowGone;
    } cases[] = {
        {"lock", "update opers set oper_name='Другой' where oper_id=2", "на другом рабочем месте", false},
        {"row deleted", "delete from opers where oper_id=2", "Запись не найдена", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cause);
        exec("delete from opers where oper_id=2");
        addOper(2, "Кадровик", "kadry", 2);
        TfmEdOper f;
        f.PrepareEdit(2);
        f.edName->setText("Старший кадровик");
        auto other = this->other();
        dbkit::Transaction tr(*other, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(*other, tr, c.otherSql);
        if (c.rowGone)
            tr.commit();
        messages.clear();
        const int errors = count("oper_log where msg_type=3 and n_msg starting with 'fmEdOper '");
        f.bbSaveClick();
        EXPECT_FALSE(f.Saved);
        ASSERT_EQ(messages.size(), 1);
        EXPECT_TRUE(messages[0].startsWith("Изменения не сохранены.")) << messages[0].toStdString();
        EXPECT_TRUE(messages[0].contains(c.expected)) << messages[0].toStdString();
        EXPECT_EQ(f.edName->text(), "Старший кадровик");
        EXPECT_FALSE(DM->trWrite.isActive());
        EXPECT_EQ(count("oper_log where msg_type=3 and n_msg starting with 'fmEdOper '"), errors + 1);
        if (c.rowGone)
            continue;
        EXPECT_EQ(value("select oper_name from opers where oper_id=2").toString(), "Кадровик");
        tr.rollback();
        messages.clear();
        f.bbSaveClick();
        EXPECT_TRUE(f.Saved);
        EXPECT_TRUE(messages.isEmpty());
        EXPECT_EQ(value("select oper_name from opers where oper_id=2").toString(), "Старший кадровик");
    }
}

// Every text field of the operator and privilege-profile editors holds no
// more than its column, so an over-long text cannot reach the database.
TEST_F(Opers, TextFieldsHoldNoMoreThanTheirColumns)
{
    TfmEdOper oper;
    TfmEdoperProf prof;
    struct {
        QLineEdit* edit;
        int length;
    } cases[] = {
        {oper.edName, 100}, {oper.edLogin, 50}, {prof.edName, 100}, {prof.edNotes, 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edit->parent()->objectName().toStdString());
        EXPECT_EQ(c.edit->maxLength(), c.length);
    }
    // The longest password still fits its scrambled column, whatever it holds.
    EXPECT_LE(EncryptPassword(QString(33, QChar(0x20AC)), ScrambleKey, 0, 5).size(), 1024);

    oper.PrepareNew();
    fill(&oper, QString(300, QChar(0x042F)), "long", "Кадры", "x", "x");
    oper.bbSaveClick();
    EXPECT_TRUE(oper.Saved);
    EXPECT_EQ(value("select char_length(oper_name) from opers where login='long'").toInt(), 100);
}

} // namespace

// A password is the one typed: the fields keep all of it, say at once when
// it passes what opers.pswd holds scrambled, and the save refuses it with
// the same words, writing nothing; one of the longest length saves whole.
TEST_F(Opers, APasswordLongerThanItsColumnHoldsIsRefusedNotCut)
{
    const QString tooLong = "Пароль не может быть длиннее 33 символов: введено %1.";
    const QString typed = QString(60, QChar('a')), longest = QString(33, QChar(0x042F));
    struct {
        const char* what;
        bool edit; // an existing operator's new password, else a new operator's
    } cases[] = {{"new operator", false}, {"new password", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<TfmEdOper> f = c.edit ? std::make_unique<TfmEdOper>() : newOperEditor();
        if (c.edit)
            f->PrepareEdit(2);
        else
            fill(f.get(), "Длинный", "long", "Кадры", "", "");
        messages.clear();
        QTest::keyClicks(f->edPass, typed);
        QApplication::clipboard()->setText(typed);
        f->edPass1->paste();
        EXPECT_EQ(Shown(messages), Shown({tooLong.arg(34), tooLong.arg(60)})) << "told once per field, as it passed";
        EXPECT_EQ(f->edPass->text(), typed);
        EXPECT_EQ(f->edPass1->text(), typed);
        EXPECT_TRUE(f->edPass->toolTip().contains("33"));

        messages.clear();
        const QString before = storedRow(2);
        const int opers = count("opers");
        f->bbSaveClick();
        EXPECT_FALSE(f->Saved);
        EXPECT_EQ(Shown(messages), Shown({tooLong.arg(60)}));
        EXPECT_EQ(storedRow(2).toStdString(), before.toStdString());
        EXPECT_EQ(count("opers"), opers);
        EXPECT_EQ(f->edPass->text(), typed);

        messages.clear();
        f->edPass->setText(longest);
        f->edPass1->setText(longest);
        f->bbSaveClick();
        ASSERT_TRUE(f->Saved) << Shown(messages);
        EXPECT_EQ(storedPassword(c.edit ? "kadry" : "long"), longest);
    }
}

TEST_F(Opers, AnOperatorOrAProfileChangedElsewhereWhileOpenIsNotOverwritten)
{
    exec(Profile(3, "A", "A", {}, {}));
    auto peer = other();
    const auto elsewhere = [&](const QString& sql) {
        dbkit::Transaction tr(*peer, dbkit::Transaction::ReadCommittedWrite);
        dbkit::execSql(*peer, tr, sql);
        tr.commit();
    };
    // Each editor types into its name field; `change` runs elsewhere while
    // it is open.
    struct Case {
        const char* what;
        std::function<bool(const QString& typed, const std::function<void()>& between, QString& kept)> edit;
        const char* change;
        const char* check; // read back after the refused save
        const char* expected;
    };
    const auto operEdit = [](const QString& typed, const std::function<void()>& between, QString& kept) {
        TfmEdOper f;
        f.PrepareEdit(2);
        f.edName->setText(typed);
        between();
        f.bbSaveClick();
        kept = f.edName->text();
        return f.Saved;
    };
    const auto profEdit = [](const QString& typed, const std::function<void()>& between, QString& kept) {
        TfmEdoperProf f;
        f.PrepareEdit(3);
        f.edName->setText(typed);
        between();
        f.bbSaveClick();
        kept = f.edName->text();
        return f.Saved;
    };
    const Case cases[] = {
        {"operator: password changed", operEdit, "update opers set pswd='x' where oper_id=2",
         "select oper_name || ' ' || pswd from opers where oper_id=2", "Кадровик x"},
        {"operator: given another profile", operEdit, "update opers set prof_id=3 where oper_id=2",
         "select oper_name || ' ' || prof_id from opers where oper_id=2", "Кадровик 3"},
        {"profile: scope level changed", profEdit, "update oper_profiles set level_dep='F' where prof_id=3",
         "select prof_name || ' ' || level_dep from oper_profiles where prof_id=3", "Профиль 3 F"},
        // A save elsewhere that changed only the function rights or the
        // scopes stamps the row: they are written back whole too.
        {"profile: saved elsewhere", profEdit,
         "update oper_profiles set date_record=dateadd(1 second to date_record) where prof_id=3",
         "select prof_name from oper_profiles where prof_id=3", "Профиль 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages.clear();
        answerYes = false; // not read again
        QString kept;
        EXPECT_FALSE(c.edit("наше", [&] { elsewhere(c.change); }, kept));
        EXPECT_EQ(kept, "наше");
        EXPECT_EQ(value(c.check).toString(), c.expected);
        ASSERT_FALSE(messages.isEmpty());
        EXPECT_TRUE(messages.last().contains("изменено на другом рабочем месте")) << messages.last().toStdString();
    }
    // With nothing in between both save, and a second edit after a save of
    // its own is not taken for somebody else's.
    using Edit = std::function<bool(const QString&, const std::function<void()>&, QString&)>;
    for (const Edit& edit : {Edit(operEdit), Edit(profEdit)})
        for (const char* typed : {"первое", "второе"}) {
            QString kept;
            EXPECT_TRUE(edit(typed, [] {}, kept)) << typed << " " << messages.join("|").toStdString();
        }
    EXPECT_EQ(value("select oper_name from opers where oper_id=2").toString(), "второе");
    EXPECT_EQ(value("select prof_name from oper_profiles where prof_id=3").toString(), "второе");
}
