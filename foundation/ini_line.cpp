#include "foundation/ini_line.h"
#include "foundation/ini_store.h"

namespace {
qsizetype skipSpace(QStringView s, qsizetype from) {
    while (from < s.size() && s[from].isSpace()) ++from;
    return from;
}

qsizetype dropSpace(QStringView s, qsizetype to) {
    while (to > 0 && s[to - 1].isSpace()) --to;
    return to;
}
}  // namespace

IniLine ParseIniLine(QStringView line) {
    IniLine parsed;
    if (ParseIniHeader(line, parsed.name)) {
        parsed.kind = IniLine::Kind::Header;
        return parsed;
    }
    const qsizetype start = skipSpace(line, 0);
    if (start >= line.size() || line[start] == u';') return parsed;
    const qsizetype eq = line.indexOf(u'=', start);
    if (eq < 0) return parsed;
    const qsizetype nameEnd = dropSpace(line, eq);
    if (nameEnd <= start) return parsed;
    parsed.kind = IniLine::Kind::Key;
    parsed.name = line.mid(start, nameEnd - start);
    parsed.value = line.mid(eq + 1);
    return parsed;
}

QString IniValue(QStringView raw) {
    QStringView value = raw.trimmed();
    if (value.size() >= 2 && value.front() == value.back() && (value.front() == u'"' || value.front() == u'\''))
        value = value.mid(1, value.size() - 2);
    return value.left(kIniValueLimit).toString();
}
