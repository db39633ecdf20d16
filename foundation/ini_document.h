#pragma once
// The parsed form of one INI file: every line kept as written, so that a rewrite changes only
// what was edited, plus hash indexes of lower-cased section and key names so that a look-up
// costs the same in a file of 200,000 keys as in one of 20. Lines are read by the rules of
// ini_line.h.
// Lines before the first header form a section without header whose name is empty: named
// reads never reach them. When a section or a key appears twice, the first one is the one
// read and written.
#include "foundation/text_helpers.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <vector>

class IniDocument {
public:
    static IniDocument parse(const QString& text);
    QString serialize() const;

    // The raw text after "=" of the first key in the first section of that name; null when
    // absent (an empty stored value gives an empty, non-null text).
    QString rawValue(const QString& section, const QString& key) const;
    bool hasKey(const QString& section, const QString& key) const;
    // Key names of the first section of that name, in file order, as written.
    QStringList keyNames(const QString& section) const;
    // Names of the sections, first spelling of each, in file order.
    QStringList sectionNames() const;

    // Each returns true when the lines changed. A value and the names are one line: each is
    // cut at its first line break so that no text can add lines or sections to the file. Names that would not
    // read back as written (a key holding "=", a section holding "]") are written all the same
    // and the document is then parsed again from its text, so it always equals what a fresh
    // read of the written file gives.
    bool setValue(const QString& section, const QString& key, const QString& value);
    bool removeKey(const QString& section, const QString& key);
    bool removeSection(const QString& section);

    // "\r\n" unless the file used bare "\n".
    QString lineEnd() const { return lineEnd_; }
    qsizetype lineCount() const;

private:
    enum class Kind : unsigned char { Other, Key };
    struct Line {
        QString text;
        Kind kind = Kind::Other;
        int keyStart = 0;   // name and value positions inside text, for key lines
        int keyLength = 0;
        int valueStart = 0;
        QString name() const { return text.mid(keyStart, keyLength); }
    };
    struct Section {
        QString name;
        bool hasHeader = false;
        QString header;
        std::vector<Line> lines;
        QHash<QString, int> keys;  // lower-cased name -> index in lines of its first line
        void reindex();
        int lastKeyLine() const;
    };

    static Line parseLine(const QString& text);
    static QString fold(const QString& name) { return name.toLower(); }
    const Section* find(const QString& section) const;
    void reindexSections();

    std::vector<Section> sections_;          // sections_[0]: lines before the first header
    QHash<QString, int> sectionIndex_;       // lower-cased name -> index of its first section
    QString lineEnd_ = kCrLf;
    bool finalLineEnd_ = true;
};
