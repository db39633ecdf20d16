#pragma once
// The INI store: the one gateway to Options.ini, task _contents.ini files and per-window INI
// files, plus UserSettings. Names are matched without regard to case; values are trimmed and
// one pair of enclosing quotes is removed; an empty value deletes a key and an empty key
// deletes a section. Reads of a file are served from a parsed copy refreshed when the file
// changes on disk; writes are atomic and keep every untouched line as it was. Files are written
// as UTF-8 and read as UTF-8 or Windows-1252. A file over 64 MB, or one that cannot be read,
// reads as empty and is never rewritten (the first write to it tells the user). A write that
// fails leaves the file as it was and shows a box naming the file and the reason. Parsing rules
// for damaged files: ini_line.h.
#include <QString>
#include <QStringList>

// A larger file is no settings file: it reads as empty and is never rewritten, so that a
// stray log or dump is neither loaded whole nor replaced by a few keys.
constexpr qint64 kIniMaxFileSize = 64LL * 1024 * 1024;
constexpr int kIniValueLimit = 511;
constexpr int kIniKeyListLimit = 8192;

// At most kIniValueLimit characters. With an empty key: the key names of the first section of
// that name in file order, each followed by a NUL, cut as a kIniKeyListLimit buffer would be.
QString IniRead(const QString& section, const QString& key, const QString& file);
// A value is one line: it is stored up to its first line break, so no text can add lines or
// sections to the file. A new key goes after the last key of its section, a new section at
// the end of the file; the file is created, its folder never.
void IniWrite(const QString& section, const QString& key, const QString& value, const QString& file);
// The key names of a section (IniRead with an empty key, split).
QStringList IniSectionKeys(const QString& section, const QString& file);
// Section names in file order; a name that appears twice is given once, as first spelt.
QStringList IniSectionNames(const QString& file);

// The current file: set by control persistence while one window is saved or restored; when
// empty, the options file is used (and becomes current).
QString CurrentIniFile();
void SetCurrentIniFile(const QString& file);
void ClearCurrentIniFile();

QString IniReadCurrent(const QString& section, const QString& key);
void IniWriteCurrent(const QString& section, const QString& key, const QString& value);
// -1 for si/on/true/yes/x (any case), otherwise the leading numeric value.
int IniReadYesNo(const QString& section, const QString& key);
void IniWriteYesNo(const QString& section, const QString& key, bool flag);
void IniWriteList(const QString& section, const QString& listName, const QStringList& items);
QStringList IniReadList(const QString& section, const QString& listName);

// Leading integer of a text as the old runtime's Val did: "12abc" -> 12, "abc" -> 0.
long long LeadingNumber(const QString& text);
bool IsYesWord(const QString& text);

// Drops every parsed copy (tests that rewrite files behind the store's back within one
// timestamp tick call this).
void IniForgetCache();

// While one is alive, writes change only the parsed copies (reads see them); each changed
// file is written once when the outermost one ends. Saving a window's many keys then costs
// one rewrite of the file instead of one per key.
class IniWriteBatch {
public:
    IniWriteBatch();
    ~IniWriteBatch();
    IniWriteBatch(const IniWriteBatch&) = delete;
    IniWriteBatch& operator=(const IniWriteBatch&) = delete;
};

// UserSettings: per-user settings kept in UserSettings.ini of the config folder (mode 0600).
QString UserSettingsFile();
QString UserSettingsRead(const QString& section, const QString& key);
void UserSettingsSave(const QString& section, const QString& key, const QString& value);
