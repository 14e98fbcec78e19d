/*
 * Each chooser builds its dialog on the stack, hands it to prepare for the options and the date
 * proxy, sets its modes and lets run show it and take the first selected path. The proxy sits
 * between the file model and the dialog's views and changes nothing but the text of the date
 * column.
 */
#include "FileDialogs.h"

#include "ModalRunner.h"

#include <QFileSystemModel>
#include <QIdentityProxyModel>
#include <QLocale>

namespace {

// The file model writes "Дата изменения" with the machine's locale; the
// program's own (the default locale) is put in its place.
class TFileDatesProxy : public QIdentityProxyModel {
public:
    using QIdentityProxyModel::QIdentityProxyModel;

    QVariant data(const QModelIndex& index, int role) const override
    {
        // Column 3 is QFileSystemModel's modification date. The index belongs to the proxy, so it
        // is mapped back before the file model is asked.
        if (index.column() == 3 && role == Qt::DisplayRole)
            if (auto* files = qobject_cast<QFileSystemModel*>(sourceModel()))
                return QLocale().toString(files->lastModified(mapToSource(index)), QLocale::ShortFormat);
        return QIdentityProxyModel::data(index, role);
    }
};

QString run(QFileDialog& dialog)
{
    if (RunModal(&dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

void prepare(QFileDialog& dialog, QFileDialog::Options options)
{
    // setOptions replaces the whole set, so the non-native flag is joined to the caller's options
    // here.
    dialog.setOptions(options | QFileDialog::DontUseNativeDialog);
    UseProgramDates(&dialog);
}

} // namespace

void UseProgramDates(QFileDialog* dialog)
{
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // The dialog does not take ownership of a proxy model; as its parent it still deletes this
    // one.
    dialog->setProxyModel(new TFileDatesProxy(dialog));
}

QString ChooseOpenFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter)
{
    QFileDialog dialog(parent, caption, dir, filter);
    prepare(dialog, {});
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog);
}

QString ChooseSaveFile(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                       QFileDialog::Options options)
{
    QFileDialog dialog(parent, caption, dir, filter);
    prepare(dialog, options);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    return run(dialog);
}

QString ChooseFolder(QWidget* parent, const QString& caption, const QString& dir)
{
    QFileDialog dialog(parent, caption, dir);
    prepare(dialog, QFileDialog::ShowDirsOnly);
    dialog.setFileMode(QFileDialog::Directory);
    return run(dialog);
}
