#pragma once

#include <QString>
#include <QStringList>

// A plain ini file read and written key by key, as the system's settings files
// are: every read looks at the file as it is now, every write rewrites one key
// and leaves the other lines, comments and order alone. Sections and keys
// compare case-insensitively. A file or key that is missing, or a value that
// does not parse, yields the caller's default. Writes go through a temporary
// file that replaces the old one, so a crash never leaves half a file. The
// new file is readable by nobody but its owner and its group, and keeps the
// group and the group's bits of the old one (see sharedfiles.h): settings
// files hold passwords, and an installation's operators share them.
//
// A path that names something other than a plain file (a device, a pipe, a
// folder) or a file larger than any settings file is refused: it reads as a
// missing file and is never written, and problem() says why.
// The same reads and edits on a settings text held in memory, for a caller
// that reads and replaces the file by itself (root in the operators' folder).
class TIniText {
public:
    explicit TIniText(const QByteArray& bytes = {});
    explicit TIniText(const QStringList& lines) : lines_(lines) {}

    const QStringList& lines() const { return lines_; }
    QByteArray bytes() const;

    bool lookup(const QString& section, const QString& key, QString* value) const;
    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;
    bool sectionExists(const QString& section) const;
    QStringList readSection(const QString& section) const;

    void writeString(const QString& section, const QString& key, const QString& value);
    void writeInteger(const QString& section, const QString& key, int value);
    void writeBool(const QString& section, const QString& key, bool value);
    // False when there was nothing to remove.
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

private:
    QStringList lines_;
};

class IniFile {
public:
    explicit IniFile(const QString& fileName = {}) : fileName_(fileName) {}

    void setFileName(const QString& fileName) { fileName_ = fileName; }
    QString fileName() const { return fileName_; }

    // The largest file read as settings; the system's own hold a few
    // hundred short lines.
    static constexpr qint64 MaxSize = 4 * 1024 * 1024;
    // Why the file cannot be used as a settings file, in Russian; empty when
    // it can or when there is none. A file this account may not read (or
    // not even see, behind a folder it may not enter) is such a file: the
    // text names the group that may read it.
    QString problem() const;

    QString readString(const QString& section, const QString& key, const QString& def = {}) const;
    int readInteger(const QString& section, const QString& key, int def = 0) const;
    bool readBool(const QString& section, const QString& key, bool def = false) const;
    bool valueExists(const QString& section, const QString& key) const;
    bool sectionExists(const QString& section) const;
    QStringList readSection(const QString& section) const;

    // Return false when the file cannot be written.
    bool writeString(const QString& section, const QString& key, const QString& value);
    bool writeInteger(const QString& section, const QString& key, int value);
    bool writeBool(const QString& section, const QString& key, bool value);
    bool deleteKey(const QString& section, const QString& key);
    bool eraseSection(const QString& section);

private:
    QStringList lines() const;
    bool save(const QStringList& lines) const;

    QString fileName_;
};
