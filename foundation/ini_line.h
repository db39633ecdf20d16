#pragma once
// The grammar of one line of an INI file, shared by the parsed copies of the INI store and by
// readers that scan a file for a few keys without keeping it:
// - a line whose trimmed text starts with "[" and holds a "]" is a section header; the name is
//   the trimmed text between them. A "[" without "]" is not a header: the line stays with the
//   section above it (as a line without "=" it is neither key nor header).
// - a line starting with ";" is a comment;
// - any other line with "=" and a non-empty trimmed name before it is a key;
// - everything else (blank lines, text without "=") is kept and otherwise ignored.
// Lines end with "\n" or "\r\n".
#include <QString>
#include <QStringView>

struct IniLine {
    enum class Kind : unsigned char { Other, Header, Key };
    Kind kind = Kind::Other;
    QStringView name;   // the section's or the key's name, without the blanks around it
    QStringView value;  // a key's raw text after its "="
};

IniLine ParseIniLine(QStringView line);

// The header rule alone, for scans that skip the keys of sections they do not want. Inline,
// as the next one: a scan of many files calls them for every line.
inline bool ParseIniHeader(QStringView line, QStringView& name) {
    qsizetype start = 0;
    while (start < line.size() && line[start].isSpace()) ++start;
    if (start >= line.size() || line[start] != u'[') return false;
    const qsizetype close = line.indexOf(u']', start + 1);
    if (close < 0) return false;
    name = line.mid(start + 1, close - start - 1).trimmed();
    return true;
}

// The line that starts at pos, without its line end; pos moves to the next line. False once
// the text is used up (a final line end does not start another line).
inline bool NextIniLine(QStringView text, qsizetype& pos, QStringView& line) {
    if (pos >= text.size()) return false;
    qsizetype end = text.indexOf(u'\n', pos);
    if (end < 0) end = text.size();
    qsizetype lineEnd = end;
    if (lineEnd > pos && text[lineEnd - 1] == u'\r') --lineEnd;
    line = text.mid(pos, lineEnd - pos);
    pos = end + 1;
    return true;
}

// A key's value as the store gives it: trimmed, one pair of enclosing quotes ("" or '')
// removed, cut to what a 512-character buffer holds.
QString IniValue(QStringView raw);
