#include "foundation/ini_document.h"
#include "foundation/ini_line.h"

namespace {
QString firstLineOf(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' || text[i] == u'\n') return text.left(i);
    }
    return text;
}
}  // namespace

// A header is kept as an Other line: only parse() starts sections.
IniDocument::Line IniDocument::parseLine(const QString& text) {
    Line line;
    line.text = text;
    const IniLine parsed = ParseIniLine(line.text);
    if (parsed.kind != IniLine::Kind::Key) return line;
    line.kind = Kind::Key;
    line.keyStart = int(parsed.name.data() - line.text.constData());
    line.keyLength = int(parsed.name.size());
    line.valueStart = int(line.text.size() - parsed.value.size());
    return line;
}

void IniDocument::Section::reindex() {
    keys.clear();
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines[i].kind == Kind::Key) keys.insert(fold(lines[i].name()), i);  // the first one last
    }
}

int IniDocument::Section::lastKeyLine() const {
    for (int i = int(lines.size()) - 1; i >= 0; --i) {
        if (lines[i].kind == Kind::Key) return i;
    }
    return -1;
}

void IniDocument::reindexSections() {
    sectionIndex_.clear();
    for (int i = 0; i < int(sections_.size()); ++i) {
        const QString folded = fold(sections_[i].name);
        if (!sectionIndex_.contains(folded)) sectionIndex_.insert(folded, i);
    }
}

IniDocument IniDocument::parse(const QString& text) {
    IniDocument doc;
    doc.sections_.emplace_back();
    const qsizetype firstBreak = text.indexOf(u'\n');
    if (firstBreak > 0 && text[firstBreak - 1] == u'\r') doc.lineEnd_ = kCrLf;
    else if (firstBreak >= 0) doc.lineEnd_ = QStringLiteral("\n");
    doc.finalLineEnd_ = text.isEmpty() || text.endsWith(u'\n');

    qsizetype pos = 0;
    QStringView view;
    while (NextIniLine(text, pos, view)) {
        QString lineText = view.toString();
        if (const IniLine parsed = ParseIniLine(lineText); parsed.kind == IniLine::Kind::Header) {
            Section section;
            section.name = parsed.name.toString();
            section.hasHeader = true;
            section.header = std::move(lineText);
            doc.sections_.push_back(std::move(section));
            continue;
        }
        Section& current = doc.sections_.back();
        Line line = parseLine(lineText);
        if (line.kind == Kind::Key) {
            const QString folded = fold(line.name());
            if (!current.keys.contains(folded)) current.keys.insert(folded, int(current.lines.size()));
        }
        current.lines.push_back(std::move(line));
    }
    doc.reindexSections();
    return doc;
}

QString IniDocument::serialize() const {
    qsizetype size = 0;
    for (const Section& s : sections_) {
        if (s.hasHeader) size += s.header.size() + lineEnd_.size();
        for (const Line& l : s.lines) size += l.text.size() + lineEnd_.size();
    }
    QString out;
    out.reserve(size);
    for (const Section& s : sections_) {
        if (s.hasHeader) out += s.header + lineEnd_;
        for (const Line& l : s.lines) {
            out += l.text;
            out += lineEnd_;
        }
    }
    if (!finalLineEnd_ && out.endsWith(lineEnd_)) out.chop(lineEnd_.size());
    return out;
}

qsizetype IniDocument::lineCount() const {
    qsizetype n = 0;
    for (const Section& s : sections_) n += (s.hasHeader ? 1 : 0) + qsizetype(s.lines.size());
    return n;
}

const IniDocument::Section* IniDocument::find(const QString& section) const {
    const auto it = sectionIndex_.constFind(fold(section.trimmed()));
    return it == sectionIndex_.constEnd() ? nullptr : &sections_[*it];
}

QString IniDocument::rawValue(const QString& section, const QString& key) const {
    const Section* s = find(section);
    if (!s) return {};
    const auto it = s->keys.constFind(fold(key.trimmed()));
    if (it == s->keys.constEnd()) return {};
    const Line& line = s->lines[*it];
    QString value = line.text.mid(line.valueStart);
    if (value.isNull()) value = QLatin1String("");
    return value;
}

bool IniDocument::hasKey(const QString& section, const QString& key) const {
    const Section* s = find(section);
    return s && s->keys.contains(fold(key.trimmed()));
}

QStringList IniDocument::keyNames(const QString& section) const {
    QStringList names;
    if (const Section* s = find(section)) {
        for (const Line& l : s->lines) {
            if (l.kind == Kind::Key) names.append(l.name());
        }
    }
    return names;
}

QStringList IniDocument::sectionNames() const {
    QStringList names;
    for (int i = 1; i < int(sections_.size()); ++i) {
        if (sectionIndex_.value(fold(sections_[i].name), -1) == i) names.append(sections_[i].name);
    }
    return names;
}

bool IniDocument::setValue(const QString& section, const QString& key, const QString& value) {
    // Names are cut at a line break as values are: a name must not add lines to the file.
    const QString sectionName = firstLineOf(section).trimmed();
    const QString keyName = firstLineOf(key).trimmed();
    const QString oneLine = firstLineOf(value);
    if (keyName.isEmpty()) return false;
    if (oneLine.isEmpty()) return removeKey(sectionName, keyName);
    bool roundTrips = true;

    int si = sectionIndex_.value(fold(sectionName), -1);
    if (si < 0) {
        Section added;
        added.name = sectionName;
        added.hasHeader = true;
        added.header = QLatin1Char('[') + sectionName + QLatin1Char(']');
        const IniLine parsed = ParseIniLine(added.header);
        roundTrips = parsed.kind == IniLine::Kind::Header && fold(parsed.name.toString()) == fold(sectionName);
        sections_.push_back(std::move(added));
        si = int(sections_.size()) - 1;
        sectionIndex_.insert(fold(sectionName), si);
    }
    Section& s = sections_[si];

    const auto it = s.keys.constFind(fold(keyName));
    if (it != s.keys.constEnd()) {
        Line& line = s.lines[*it];
        const QString text = line.name() + QLatin1Char('=') + oneLine;
        if (text == line.text) return false;
        line = parseLine(text);
        // A value holding "]" can turn a key that starts with "[" into a header.
        roundTrips = roundTrips && line.kind == Kind::Key;
    } else {
        Line line = parseLine(keyName + QLatin1Char('=') + oneLine);
        roundTrips = roundTrips && line.kind == Kind::Key && fold(line.name()) == fold(keyName) &&
                     QStringView(line.text).mid(line.valueStart) == oneLine;
        // After the last key; in a section without keys, after its last non-blank line.
        int at = s.lastKeyLine() + 1;
        if (at == 0) {
            at = int(s.lines.size());
            while (at > 0 && s.lines[at - 1].text.trimmed().isEmpty()) --at;
        }
        const bool atEnd = at == int(s.lines.size());
        s.lines.insert(s.lines.begin() + at, std::move(line));
        if (atEnd && roundTrips) s.keys.insert(fold(keyName), at);
        else s.reindex();
    }
    if (!roundTrips) *this = parse(serialize());
    return true;
}

bool IniDocument::removeKey(const QString& section, const QString& key) {
    const int si = sectionIndex_.value(fold(section.trimmed()), -1);
    if (si < 0) return false;
    Section& s = sections_[si];
    const QString folded = fold(key.trimmed());
    if (!s.keys.contains(folded)) return false;
    std::erase_if(s.lines, [&](const Line& l) { return l.kind == Kind::Key && fold(l.name()) == folded; });
    s.reindex();
    return true;
}

bool IniDocument::removeSection(const QString& section) {
    const QString folded = fold(section.trimmed());
    const qsizetype before = lineCount();
    // The lines before the first header have no header: they are emptied instead.
    if (folded.isEmpty()) {
        sections_[0].lines.clear();
        sections_[0].keys.clear();
    }
    // Every section of that name goes, so that none of its keys can be read afterwards.
    std::erase_if(sections_, [&](const Section& s) { return s.hasHeader && fold(s.name) == folded; });
    reindexSections();
    return lineCount() != before;
}
