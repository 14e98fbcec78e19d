/*
 * Reads and edits settings as lines of INI text, so that changing one value leaves the other lines
 * in their places. The text class does the searching and changing in memory; the file class loads
 * the file anew for each call, works on such a text and, after a change, writes the whole of it
 * back. The file is checked before each read and each write: a refused one reads as having no
 * lines and is not replaced, while a missing one may be created.
 */
#include "IniFile.h"

#include "chosenfile.h"
#include "sharedfiles.h"
#include "systemerror.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Expects a trimmed line, as the brackets are looked for at its very ends. "[ Main ]" gives
// "Main"; without a match the name keeps its earlier value.
bool isSectionLine(const QString& t, QString* name)
{
    if (t.startsWith('[') && t.endsWith(']')) {
        *name = t.mid(1, t.size() - 2).trimmed();
        return true;
    }
    return false;
}

// Only the first equals sign divides: "a=b=c" gives the key "a" and the value "b=c", while "=5" is
// no key. A semicolon or # marks a comment only at the start of the line; after a value it belongs
// to the value. The value pointer may be null.
bool isKeyLine(const QString& t, QString* key, QString* value)
{
    if (t.isEmpty() || t.startsWith(';') || t.startsWith('#'))
        return false;
    const qsizetype eq = t.indexOf('=');
    if (eq <= 0)
        return false;
    *key = t.left(eq).trimmed();
    if (value)
        *value = t.mid(eq + 1).trimmed();
    return true;
}

bool same(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// The group that may read what this account may not: the group of the
// nearest part of the file's path (a link followed) that this account can
// see, when that part keeps others out. Empty when there is none.
QString groupKeepingOut(const QString& file)
{
    QString path = file;
    if (const QFileInfo link(file); link.isSymLink())
        path = link.symLinkTarget();
    // Climbs from the file towards the root, which is not examined itself. When stat fails, the
    // loop tries the directory above; the first part that answers decides. For a file inside a
    // directory of mode 0750 that this account cannot enter, stat fails on the file, succeeds on
    // the directory, and the directory's group is returned.
    for (path = QDir::cleanPath(QFileInfo(path).absoluteFilePath()); !path.isEmpty() && path != "/";
         path = QFileInfo(path).path()) {
        struct stat st {};
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        // No group is named when it is the one with id 0, or when others already have read, write
        // and search rights on this part.
        if (st.st_gid == 0 || (st.st_mode & 0007) == 0007)
            return {};
        const struct group* g = ::getgrgid(st.st_gid);
        return g ? QString::fromLocal8Bit(g->gr_name) : QString();
    }
    return {};
}

QString accountName()
{
    const passwd* pw = ::getpwuid(::getuid());
    // An account without a passwd entry gets a placeholder word in the suggested command.
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QStringLiteral("ИМЯ");
}

// A file this account may not read, or may not even see, is there all the
// same: its settings are not the defaults, and nothing may be written over
// it.
QString unreadable(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    // Only EACCES counts, which access also gives when a directory on the way is closed. A file
    // that does not exist gives ENOENT and so no problem, which lets a first save create it. The
    // errno value is tested straight after the call, before anything can change it.
    if (::access(name.constData(), R_OK) == 0 || errno != EACCES)
        return {};
    QString text = QStringLiteral("Файл настроек %1 недоступен для чтения (%2): его настройки не прочитаны.")
                       .arg(file, SystemErrorText(EACCES));
    if (const QString group = groupKeepingOut(file); !group.isEmpty())
        text += QStringLiteral(" Его читают пользователи группы %1: администратор добавляет пользователя в группу "
                               "командой «usermod -a -G %1 %2»; это действует с его следующего входа в систему.")
                    .arg(group, accountName());
    return text;
}

} // namespace

QString IniFile::problem() const
{
    if (fileName_.isEmpty())
        return {};
    const QFileInfo info(fileName_);
    // QFileInfo also denies a file hidden behind a closed directory; unreadable() tells that case
    // from a file that is simply missing.
    if (!info.exists())
        return unreadable(fileName_);
    if (!info.isFile())
        return QStringLiteral("Файл настроек %1 не является обычным файлом: его настройки не прочитаны.")
            .arg(fileName_);
    if (info.size() > MaxSize)
        return QStringLiteral("Файл настроек %1 слишком велик (%2 байт): его настройки не прочитаны.")
            .arg(fileName_)
            .arg(info.size());
    return unreadable(fileName_);
}

TIniText::TIniText(const QByteArray& bytes)
{
    QString text = QString::fromUtf8(bytes);
    // Carriage returns go here, so a file with CRLF line ends is written back with plain LF.
    text.remove('\r');
    lines_ = text.split('\n');
    // Text ending in a newline splits into one piece too many: "a=1\n" gives "a=1" and an empty
    // string. Without dropping it, each save would add a blank line at the end.
    if (!lines_.isEmpty() && lines_.last().isEmpty())
        lines_.removeLast();
}

QByteArray TIniText::bytes() const
{
    QByteArray out;
    for (const QString& l : lines_)
        out += (l + "\n").toUtf8();
    return out;
}

// The first match from the top wins. The flag is set anew at each header, so a later section of
// the same name is searched too, and keys above the first header are not found. When nothing
// matches, the caller's value is left as it was.
bool TIniText::lookup(const QString& section, const QString& key, QString* value) const
{
    QString current, k, v;
    bool inSection = false;
    for (const QString& line : lines_) {
        const QString t = line.trimmed();
        if (isSectionLine(t, &current)) {
            inSection = same(current, section);
            continue;
        }
        if (inSection && isKeyLine(t, &k, &v) && same(k, key)) {
            *value = v;
            return true;
        }
    }
    return false;
}

QString TIniText::readString(const QString& section, const QString& key, const QString& def) const
{
    QString v;
    return lookup(section, key, &v) ? v : def;
}

int TIniText::readInteger(const QString& section, const QString& key, int def) const
{
    QString v;
    if (!lookup(section, key, &v))
        return def;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (ok)
        return n;
    // Hexadecimal is tried only after decimal has failed: "0x1F" and "$1F" both give 31. Digits
    // that are invalid or exceed an int, such as "$80000000", give the default.
    if (v.startsWith("0x", Qt::CaseInsensitive) || v.startsWith('$')) {
        const int h = v.mid(v.startsWith('$') ? 1 : 2).toInt(&ok, 16);
        if (ok)
            return h;
    }
    return def;
}

bool TIniText::readBool(const QString& section, const QString& key, bool def) const
{
    QString v;
    if (!lookup(section, key, &v))
        return def;
    v = v.toLower();
    if (v == "1" || v == "true" || v == "yes" || v == "on")
        return true;
    if (v == "0" || v == "false" || v == "no" || v == "off")
        return false;
    // Any other whole number counts by its value: "2" and "-1" are true, "00" is false. Other text
    // gives the default.
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n != 0 : def;
}

bool TIniText::sectionExists(const QString& section) const
{
    QString name;
    for (const QString& line : lines_)
        if (isSectionLine(line.trimmed(), &name) && same(name, section))
            return true;
    return false;
}

// Keys come in file order and as the file spells them; a key written twice is listed twice.
QStringList TIniText::readSection(const QString& section) const
{
    QStringList keys;
    QString current, k;
    bool inSection = false;
    for (const QString& line : lines_) {
        const QString t = line.trimmed();
        if (isSectionLine(t, &current))
            inSection = same(current, section);
        else if (inSection && isKeyLine(t, &k, nullptr))
            keys << k;
    }
    return keys;
}

// Edits the first section of that name only. As lookup also goes from the top, the value written
// here is the one read back, even if a later section of the same name holds the key too.
void TIniText::writeString(const QString& section, const QString& key, const QString& value)
{
    QStringList& ls = lines_;
    QString current, k;
    // The header's line and the last line with text in its section, comments included; -1 until
    // the header is found.
    int sectionAt = -1, lastInSection = -1;
    for (int i = 0; i < ls.size(); ++i) {
        const QString t = ls[i].trimmed();
        if (isSectionLine(t, &current)) {
            if (sectionAt >= 0)
                break; // past our section
            if (same(current, section))
                sectionAt = lastInSection = i;
            continue;
        }
        if (sectionAt < 0)
            continue;
        if (isKeyLine(t, &k, nullptr) && same(k, key)) {
            // Keeps the file's own spelling of the key, but drops any indentation and blanks
            // around the equals sign.
            ls[i] = k + "=" + value;
            return;
        }
        if (!t.isEmpty())
            lastInSection = i;
    }
    if (sectionAt < 0) {
        // A blank line sets the new section off from the text before it, unless one is there
        // already or the file is empty.
        if (!ls.isEmpty() && !ls.last().trimmed().isEmpty())
            ls << QString();
        ls << "[" + section + "]" << key + "=" + value;
    } else {
        // Goes in above the blank lines that end the section. With the header at index 4, keys at
        // 5 and 6 and a blank at 7, lastInSection is 6, the key lands at 7 and the blank moves to
        // 8. In an empty section it follows the header.
        ls.insert(lastInSection + 1, key + "=" + value);
    }
}

void TIniText::writeInteger(const QString& section, const QString& key, int value)
{
    writeString(section, key, QString::number(value));
}

void TIniText::writeBool(const QString& section, const QString& key, bool value)
{
    writeString(section, key, value ? "1" : "0");
}

bool TIniText::deleteKey(const QString& section, const QString& key)
{
    QString current, k;
    bool inSection = false;
    for (int i = 0; i < lines_.size(); ++i) {
        const QString t = lines_[i].trimmed();
        if (isSectionLine(t, &current)) {
            inSection = same(current, section);
        } else if (inSection && isKeyLine(t, &k, nullptr) && same(k, key)) {
            // Only the first match goes, so a repeat of the key further down becomes the one
            // lookup finds. Returning at once also means the loop never runs on over shifted
            // indexes.
            lines_.removeAt(i);
            return true;
        }
    }
    return false;
}

bool TIniText::eraseSection(const QString& section)
{
    QStringList out;
    QString current;
    bool inSection = false;
    for (const QString& line : lines_) {
        // The flag changes before the line is judged, so a section's header goes with its keys,
        // comments and blank lines, up to the next header. Every section of that name is dropped.
        if (isSectionLine(line.trimmed(), &current))
            inSection = same(current, section);
        if (!inSection)
            out << line;
    }
    // Lines are only left out, never altered, so comparing the counts is enough to tell whether
    // anything went.
    const bool erased = out.size() != lines_.size();
    lines_ = out;
    return erased;
}

QStringList IniFile::lines() const
{
    // Opening a pipe waits for a writer, and a device may never end: the
    // file is read as one a person chose, so that a pipe put in its place
    // after problem() looked cannot hold the program either.
    if (fileName_.isEmpty() || !problem().isEmpty())
        return {};
    const TChosenFile file = ReadChosenFile(fileName_, MaxSize);
    if (!file.ok())
        return {};
    return TIniText(file.bytes).lines();
}

bool IniFile::save(const QStringList& lines) const
{
    // Replacing a refused file would put a device out of its place or drop
    // the settings that could not be read.
    if (!problem().isEmpty())
        return false;
    // WriteWholeFile answers with an error text, so an empty one means success. The callback
    // reports a short write as a failure.
    return WriteWholeFile(fileName_, [&](QFileDevice& f) {
        // settings.ini holds the scrambled database and operator passwords.
        // The new file is set before a byte is written: its owner may read
        // and write it, the installation's group keeps what it had (the
        // operators share the file), others get nothing. A file system
        // without modes or groups refuses, and the file is written all the
        // same.
        f.setPermissions(ReplacementPermissions(fileName_, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        KeepGroupOf(f.handle(), fileName_);
        const QByteArray bytes = TIniText(lines).bytes();
        return f.write(bytes) == bytes.size();
    }).isEmpty();
}

QString IniFile::readString(const QString& section, const QString& key, const QString& def) const
{
    return TIniText(lines()).readString(section, key, def);
}

int IniFile::readInteger(const QString& section, const QString& key, int def) const
{
    return TIniText(lines()).readInteger(section, key, def);
}

bool IniFile::readBool(const QString& section, const QString& key, bool def) const
{
    return TIniText(lines()).readBool(section, key, def);
}

bool IniFile::valueExists(const QString& section, const QString& key) const
{
    QString v;
    // A key with nothing after its equals sign still exists; the value itself is not looked at.
    return TIniText(lines()).lookup(section, key, &v);
}

bool IniFile::sectionExists(const QString& section) const { return TIniText(lines()).sectionExists(section); }

QStringList IniFile::readSection(const QString& section) const { return TIniText(lines()).readSection(section); }

bool IniFile::writeString(const QString& section, const QString& key, const QString& value)
{
    TIniText text(lines());
    text.writeString(section, key, value);
    return save(text.lines());
}

bool IniFile::writeInteger(const QString& section, const QString& key, int value)
{
    return writeString(section, key, QString::number(value));
}

bool IniFile::writeBool(const QString& section, const QString& key, bool value)
{
    return writeString(section, key, value ? "1" : "0");
}

bool IniFile::deleteKey(const QString& section, const QString& key)
{
    TIniText text(lines());
    // A key that is not found counts as success and the file is not written; otherwise the result
    // is that of the save.
    return !text.deleteKey(section, key) || save(text.lines());
}

bool IniFile::eraseSection(const QString& section)
{
    TIniText text(lines());
    return !text.eraseSection(section) || save(text.lines());
}
